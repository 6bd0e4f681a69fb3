/*
 * Holds what screens share: a fallback Qt interactor that is given the catalogue set here, and the
 * colours and text hook of the theme applied last.
 */
#include "app/services.h"

namespace tillwise {

Services::Services() = default;

Services::~Services() = default;

Interactor& Services::interactor() const
{
    return interactor_ != nullptr ? *interactor_ : real_interactor_;
}

void Services::set_localization(Localization* localization)
{
    localization_ = localization;
    real_interactor_.set_localization(localization);
}

void Services::apply_theme(const QString& theme_name)
{
    ThemeColors colors = install_theme(theme_name);
    // The hook is built from the new colours before they are moved into the member.
    text_theme_hook_ = tillwise::text_theme_hook(colors);
    theme_colors_ = std::move(colors);
}

} // namespace tillwise
