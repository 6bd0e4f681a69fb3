#pragma once

#include "store/errors.h"

#include <QString>

#include <vector>

namespace tillwise {

class Localization;

// The message for a write refused because someone else changed the row
// meanwhile, naming what changed in the captions the lists and the form use.
QString changed_meanwhile_text(const std::vector<TransactionField>& changed, const Localization& localization);

} // namespace tillwise
