// Any bytes as a site import: the first byte picks JSON or CSV. The import
// either refuses with a message or gives sites that survive an export as
// JSON and a second import unchanged.
#include <cstdlib>

#include "core/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString suffix = data[0] & 1 ? "csv" : "json";
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    std::vector<quorvik::BacklinkSite> sites;
    try {
        sites = quorvik::import_sites_from_bytes(bytes, suffix);
    } catch (const quorvik::ImportError& e) {
        if (std::string(e.what()).empty()) std::abort();
        return 0;
    }
    quorvik::Json list = quorvik::Json::array();
    for (const auto& site : sites) list.push_back(site.to_dict());
    const QByteArray written = QByteArray::fromStdString(quorvik::dump_file_form(list));
    if (quorvik::import_sites_from_bytes(written, "json") != sites) std::abort();
    return 0;
}
