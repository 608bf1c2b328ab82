// The page's static files, compiled into the program so that the server
// needs no files at run time.
#pragma once

#include <cstddef>
#include <string>

struct PageAsset {
    const char* path;         // URL path, e.g. "/preview.js"
    const char* content_type;
    const unsigned char* data;
    size_t size;
};

// The asset served at `path` ("/" is the page itself); null when none.
const PageAsset* FindPageAsset(const std::string& path);
