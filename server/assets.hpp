#pragma once

// The page's files, embedded in the executable at build time: every file under web/, and
// the KaTeX and Chart.js of Debian with their licences under /vendor/.  A request path is
// looked up in this table and nowhere else: no path reaches the file system.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace contfrac {

struct EmbeddedAsset {
    const char* path; // the URL path: "/index.html", "/vendor/katex/katex.min.js"
    const unsigned char* data;
    const std::uint64_t* size;
};

// The generated table (assets_data.cpp).
extern const EmbeddedAsset embedded_assets[];
extern const std::size_t embedded_asset_count;

struct Asset {
    std::string_view bytes;
    std::string_view content_type;
};

// The file at the URL path ("/" is "/index.html"); empty content_type when there is none.
Asset find_asset(std::string_view path);

// By the path's extension; text types with "; charset=utf-8".
std::string_view content_type_of(std::string_view path);

} // namespace contfrac
