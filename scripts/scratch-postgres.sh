#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its data, log and unix socket
# all in one folder, no TCP port, every local connection trusted.
#
#   scratch-postgres.sh start DIR   a fresh server in DIR (whatever DIR held
#                                   before is stopped and removed first)
#   scratch-postgres.sh halt DIR    stops it at once, as a crash would
#                                   (pg_ctl stop -m immediate); the data stays
#   scratch-postgres.sh resume DIR  starts the halted server again on its data
#   scratch-postgres.sh stop DIR    stops every server in DIR (and in folders
#                                   below it) and removes DIR
#
# After start, DIR/conninfo holds the libpq connection string of the server's
# superuser. The server refuses to run as root: as root, DIR is handed to the
# postgres system user and the server runs as that user.
#
# Keep DIR short (a unix socket's path has at most 107 bytes), e.g. under /tmp.
set -euo pipefail

readonly PORT=5432
readonly SUPERUSER=postgres

usage() {
  echo "usage: $0 start|halt|resume|stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
command=$1
dir=$2
case "$dir" in
  /*) ;;
  *) dir="$(pwd)/$dir" ;;
esac

bindir() {
  if [ -n "${PG_BINDIR:-}" ]; then
    echo "$PG_BINDIR"
    return
  fi
  local newest
  newest=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$newest" ] && [ -x "$newest/initdb" ]; then
    echo "$newest"
  elif command -v pg_config >/dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
    pg_config --bindir
  else
    dirname "$(command -v initdb || echo /initdb-not-found/initdb)"
  fi
}

BIN=$(bindir)
if [ ! -x "$BIN/initdb" ]; then
  echo "scratch-postgres: no initdb found (install postgresql, or set PG_BINDIR)" >&2
  exit 1
fi

# Runs a server command as the user the server may run as.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    # From a folder that user can enter: the caller's may be /root.
    (cd "$dir" && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

running() {
  [ -f "$1/data/postmaster.pid" ] && as_server_user "$BIN/pg_ctl" status -D "$1/data" >/dev/null 2>&1
}

# No fsync: a test server need not survive the machine's crash. A commit still
# writes its WAL to the kernel before it returns (no synchronous_commit=off),
# so that it survives the server's own (halt): tests count on that.
start_server() {
  as_server_user "$BIN/pg_ctl" start -w -t 120 -D "$dir/data" -l "$dir/server.log" -s \
    -o "-k '$dir' -p $PORT -c listen_addresses='' -c fsync=off -c full_page_writes=off \
        -c shared_buffers=16MB -c max_parallel_workers_per_gather=0 -c max_connections=60" || {
    echo "scratch-postgres: the server in $dir did not start; its log:" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
  }
}

# Stops every server whose data lies in DIR or below it; a server that is
# already gone leaves only its folder behind.
stop_all() {
  local pidfile data
  [ -d "$1" ] || return 0
  while IFS= read -r pidfile; do
    data=$(dirname "$pidfile")
    if as_server_user "$BIN/pg_ctl" status -D "$data" >/dev/null 2>&1; then
      as_server_user "$BIN/pg_ctl" stop -D "$data" -m immediate -s -w -t 60 || true
    fi
  done < <(find "$1" -name postmaster.pid -path '*/data/postmaster.pid' 2>/dev/null)
}

case "$command" in
  start)
    stop_all "$dir"
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
      id postgres >/dev/null 2>&1 || {
        echo "scratch-postgres: running as root needs the postgres system user (package postgresql)" >&2
        exit 1
      }
      chown postgres: "$dir"
      chmod 755 "$dir"
    fi
    as_server_user "$BIN/initdb" -D "$dir/data" -U "$SUPERUSER" -A trust -E UTF8 --no-locale --no-sync \
      --no-instructions >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    start_server
    printf 'host=%s port=%s user=%s dbname=postgres\n' "$dir" "$PORT" "$SUPERUSER" >"$dir/conninfo"
    ;;
  halt)
    as_server_user "$BIN/pg_ctl" stop -D "$dir/data" -m immediate -s -w -t 60
    ;;
  resume)
    running "$dir" || start_server
    ;;
  stop)
    stop_all "$dir"
    rm -rf "$dir"
    ;;
  *)
    usage
    ;;
esac
