/*
 * Collects class ids and extension texts from the plug-in host into a map and looks plug-ins up by
 * extension. Loading runs inside the first call of TheAncPluginRegistry, which LoadFrom serves by
 * walking the producer category and reading two attributes per definition. A failing result code
 * ends the loading or skips a definition quietly, while a success that brings a null object is
 * thrown.
 */
#include "ImportExport/AncDataImport/AncPluginRegistry.h"

#include <cstring>

#include "ancsdk/IADPProducer.h"
#include "core/Console.h"
#include "nux/INUXComponentCategories.h"
#include "nux/NUXPtr.h"

#include "ImportExport/CaptionExport/CaptionPluginAccess.h"

namespace {

constexpr uint32_t kTextBufferSize = 256;

// The 16 bytes compared in memory order.
std::array<uint8_t, 16> Bytes(const _nuxUID& id) {
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), &id, sizeof id);
    return out;
}

bool ReadClassId(INUXDefinitionAttributes& definition, _nuxUID& out) {
    uint32_t size = 0;
    if (NUXFAILED(definition.GetAttributeSize(NUXAttrID_ClassID, NUXValueType_UID, &size)))
        return false;
    // The size is checked before the value is fetched, so the host is never told of more room than
    // the 16 bytes of id.
    if (size != sizeof out) return false;
    _nuxUID id{};
    if (NUXFAILED(definition.GetAttributeValue(NUXAttrID_ClassID, NUXValueType_UID, &id, size)))
        return false;
    out = id;
    return true;
}

bool ReadExtensions(INUXDefinitionAttributes& definition, std::string& out) {
    uint32_t size = 0;
    if (NUXFAILED(
            definition.GetAttributeSize(AncSDK::ADPAttrID_Extensions, NUXValueType_Text, &size)))
        return false;
    // At most 255 bytes are fetched into the zeroed 256, so the text stays terminated even if the
    // value comes without its own zero.
    if (size > kTextBufferSize - 1) return false;
    char text[kTextBufferSize] = {};
    if (NUXFAILED(definition.GetAttributeValue(AncSDK::ADPAttrID_Extensions, NUXValueType_Text,
                                               text, size)))
        return false;
    text[kTextBufferSize - 1] = '\0';
    out = text;
    return true;
}

}  // namespace

bool AncPluginRegistry::UIDLess::operator()(const _nuxUID& a, const _nuxUID& b) const {
    // Two ids are equivalent only when all 16 bytes match, which gives the map the strict order it
    // needs.
    return Bytes(a) < Bytes(b);
}

void AncPluginRegistry::Load() {
    int32_t result = 0;
    NUXPtr<INUXComponentFactory> factory = GetCaptionComponentFactory(&result);
    if (NUXFAILED(result)) {
        dprintf1("%s", "AncData Import: Error obtaining the NUX Component Factory.\n");
        return;
    }
    LoadFrom(*factory);
}

void AncPluginRegistry::LoadFrom(INUXComponentFactory& factory) {
    NUXPtr<INUXComponentCategories> categories;
    if (NUXFAILED(factory.QueryInterface(IID_INUXComponentCategories, categories.OutVoid())))
        return;
    if (!categories) throw NUX_E_NULLOBJECT;
    NUXPtr<INUXEnumDefinitions> walk;
    if (NUXFAILED(categories->EnumerateCategory(AncSDK::CATID_ADPProducer, walk.Out()))) return;
    if (!walk) throw NUX_E_NULLOBJECT;
    while (true) {
        NUXPtr<INUXDefinitionAttributes> definition;
        // Any failing result ends the walk, the end of the list included; definitions stored so
        // far are kept.
        if (NUXFAILED(walk->Next(IID_INUXDefinitionAttributes, definition.OutVoid()))) break;
        if (!definition) throw NUX_E_NULLOBJECT;
        _nuxUID classId{};
        std::string extensions;
        if (!ReadClassId(*definition, classId) || !ReadExtensions(*definition, extensions))
            continue;
        // A class id met twice keeps the extensions of its later definition.
        m_plugins[classId] = extensions;
    }
}

bool AncPluginRegistry::FindByExtension(const std::string& extension, _nuxUID* classId) const {
    if (extension.empty()) return false;
    for (const auto& [id, list] : m_plugins) {
        // A search in the whole list text: "scc" is found in "qcc;scc" at position 4. Without a
        // match classId is left untouched.
        if (list.find(extension) == std::string::npos) continue;
        *classId = id;
        return true;
    }
    return false;
}

AncPluginRegistry& TheAncPluginRegistry() {
    // If Load throws, the static stays unbuilt and the next call tries again. If Load returns
    // early, the empty registry is kept for the life of the process.
    static AncPluginRegistry registry = [] {
        AncPluginRegistry r;
        r.Load();
        return r;
    }();
    return registry;
}

bool GetAncPluginRegistry(const std::string& extension, _nuxUID* classId) {
    return TheAncPluginRegistry().FindByExtension(extension, classId);
}
