// Component definitions: what InitializeComponent was given, with the
// implementation class id readable as an attribute.

#include "nux/SimNux.h"
#include "nux/SimObject.h"

namespace qelsim::nuxsim {
namespace {

class SimDefinition : public SimObject<INUXComponentDefinition> {
public:
    explicit SimDefinition(bool counted = true) : SimObject(counted) {}

    int32_t InitializeComponent(const _nuxUID& classId, const _nuxUID& kind, uint32_t version,
                                uint32_t flags, const _nuxUID& implClassId,
                                const char16_t* displayName) override {
        m_record = {classId, kind, implClassId, displayName ? displayName : u"", false};
        m_initialized = true;
        return NUX_S_OK;
    }
    int32_t GetClassID(_nuxUID* classId) override {
        if (!classId) return NUX_E_POINTER;
        if (!m_initialized) return NUX_E_UNEXPECTED;
        *classId = m_record.classId;
        return NUX_S_OK;
    }
    int32_t GetAttribute(const _nuxUID& attributeId, INUXValue** value) override {
        if (!value) return NUX_E_POINTER;
        *value = nullptr;
        if (!m_initialized) return NUX_E_UNEXPECTED;
        if (!(attributeId == NUXAttrID_ImplementationClassID)) return NUX_E_INVALIDARG;
        std::vector<uint8_t> bytes = NuxUIDBytes(m_record.implClassId);
        *value = NewValue(NUXTypeID_UID, bytes.data(), uint32_t(bytes.size())).Detach();
        return NUX_S_OK;
    }

    const NuxRegisteredClass& Record() const { return m_record; }

private:
    bool m_initialized = false;
    NuxRegisteredClass m_record{};
};

}  // namespace

NUXPtr<INUXClassFactory> NewDefinitionClassFactory() {
    return NUXPtr<INUXClassFactory>(new SimClassFactory<SimDefinition>);
}

NUXPtr<INUXComponentDefinition> NewBuiltInDefinition(const _nuxUID& classId,
                                                     const _nuxUID& implClassId,
                                                     const char16_t* displayName) {
    NUXPtr<INUXComponentDefinition> definition(new SimDefinition(false));
    definition->InitializeComponent(classId, NUXComponentKindID, 1, 0, implClassId, displayName);
    return definition;
}

bool DescribeDefinition(INUXComponentDefinition* definition, NuxRegisteredClass& out) {
    auto* own = dynamic_cast<SimDefinition*>(definition);
    if (!own) return false;
    bool hasFactory = out.hasFactory;
    out = own->Record();
    out.hasFactory = hasFactory;
    return true;
}

}  // namespace qelsim::nuxsim
