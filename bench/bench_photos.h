// Where the benchmarks find real photographs: the pictures that Debian's python3-skimage
// ships (`apt-get install python3-skimage`), or another folder holding files of the same
// names, named by ORBIQUE_PHOTO_DIR. A benchmark whose photos are missing skips its cases
// with MissingPhotoMessage rather than measuring something else.
#pragma once

#include <cstdlib>
#include <string>

inline std::string PhotoPath(const std::string& name) {
    const char* dir = std::getenv("ORBIQUE_PHOTO_DIR");
    return std::string(dir ? dir : "/usr/lib/python3/dist-packages/skimage/data") + "/" + name;
}

inline std::string MissingPhotoMessage(const std::string& path) {
    return "cannot read " + path +
           ": install python3-skimage (apt-get install python3-skimage) or set ORBIQUE_PHOTO_DIR";
}
