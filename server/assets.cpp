/*
 * Matches a request path exactly against the embedded table and labels the bytes found by the
 * path's extension alone, returning views that own nothing.
 */
#include "server/assets.hpp"

#include <array>
#include <utility>

namespace contfrac {

std::string_view content_type_of(std::string_view path) {
    // The size is written out, so a thirteenth entry does not compile until it is raised.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".svg", "image/svg+xml; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
    }};
    // Only the last component is searched for a dot: "/v1.2/LICENSE" has none in "LICENSE" and is
    // plain text.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "text/plain; charset=utf-8"; // LICENSE
    // The last dot counts and is kept, so "katex.min.js" gives ".js"; case matters, and ".JS"
    // matches no entry.
    const std::string_view extension = name.substr(dot);
    for (const auto& [ending, type] : types)
        if (extension == ending) return type;
    return "application/octet-stream";
}

Asset find_asset(std::string_view path) {
    // Replaced before the lookup so that the type comes from ".html" too; "/" itself has no dot
    // and would be plain text.
    if (path == "/") path = "/index.html";
    for (std::size_t i = 0; i < embedded_asset_count; ++i) {
        const EmbeddedAsset& asset = embedded_assets[i];
        if (path == asset.path)
            return {
                {reinterpret_cast<const char*>(asset.data), static_cast<std::size_t>(*asset.size)},
                content_type_of(path)};
    }
    // content_type_of never returns an empty type, so an empty one marks a miss even where a file
    // found has no bytes.
    return {};
}

} // namespace contfrac
