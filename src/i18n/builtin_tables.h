#pragma once

#include "i18n/localization.h"

#include <span>

// The built-in texts of each language, kept one table per source file so a
// translator touches only their own language.
namespace tillwise::builtin {

struct Text {
    const char* key;
    const char* text; // UTF-8
};

TranslationTable make_table(std::span<const Text> texts);

const TranslationTable& serbian();
const TranslationTable& english();
const TranslationTable& german();
const TranslationTable& spanish();
const TranslationTable& chinese();

} // namespace tillwise::builtin
