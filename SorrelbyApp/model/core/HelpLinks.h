#pragma once
#include <QUrl>

#include <string_view>

namespace Sorrelby {

// The product's pages on its website, opened in the user's browser.
struct HelpLinks {
    HelpLinks() = delete;

    // The website's host, fixed when the program is built; the pages are always reached over https.
    static constexpr std::string_view host = "sorrelby.varnholt.com";

    // The user guide ("/guide/") and the support and release-notes page ("/support/"); each made once.
    static const QUrl& userGuide();
    static const QUrl& support();
};

} // namespace Sorrelby
