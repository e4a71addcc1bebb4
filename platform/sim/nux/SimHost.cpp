// The plug-in host: its component factory, registration interface and trace
// sink are one object. Classes are found by class id through their
// definitions, whose implementation class id names the class factory.

#include <cstring>
#include <map>

#include "nux/INUXComponentCategories.h"
#include "nux/NUXPluginHost.h"
#include "nux/SimNux.h"
#include "nux/SimObject.h"

#include "qt/QtSim.h"

namespace qelsim::nuxsim {
namespace {

// Implementation classes of the host's own components.
constexpr _nuxUID kStringImplClassId = NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E01");
constexpr _nuxUID kDefinitionImplClassId = NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E02");

struct DefinitionEntry {
    NUXPtr<INUXComponentDefinition> definition;
    _nuxUID implClassId;
};

// The implementation class id of a definition, read as its attribute.
int32_t ReadImplClassId(INUXComponentDefinition* definition, _nuxUID& out) {
    NUXPtr<INUXValue> value;
    int32_t result = definition->GetAttribute(NUXAttrID_ImplementationClassID, value.Out());
    if (NUXFAILED(result)) return result;
    if (!value) return NUX_E_NULLOBJECT;
    _nuxUID type{};
    result = value->GetTypeID(&type);
    if (NUXFAILED(result)) return result;
    if (!(type == NUXTypeID_UID) || value->GetSize() != sizeof out || !value->GetData()) {
        return NUX_E_INVALIDARG;
    }
    std::memcpy(&out, value->GetData(), sizeof out);
    return NUX_S_OK;
}

class SimHost : public SimObject<INUXComponentFactory, INUXComponentRegistry, INUXTraceSink> {
public:
    SimHost() : SimObject(false) {
        AddClass(NewBuiltInDefinition(CLSID_NUXString, kStringImplClassId, u"String"),
                 kStringImplClassId, NewStringClassFactory());
        AddClass(NewBuiltInDefinition(CLSID_NUXComponentDefinition, kDefinitionImplClassId,
                                      u"Component Definition"),
                 kDefinitionImplClassId, NewDefinitionClassFactory());
        const BuiltInClassAdder add = [this](NUXPtr<INUXComponentDefinition> definition,
                                             const _nuxUID& implClassId,
                                             NUXPtr<INUXClassFactory> factory) {
            AddClass(std::move(definition), implClassId, std::move(factory));
        };
        AddCodecClasses(add);
        qtsim::AddQtWrapperClasses(add);
        AddCaptionClasses(add);
    }

    int32_t QueryInterface(const _nuxUID& iid, void** out) override {
        if (iid == IID_INUXTraceSink) {
            if (!out) return NUX_E_POINTER;
            *out = nullptr;
            if (auto scripted = TakeScripted(NuxCall::TraceSinkQuery)) return *scripted;
        }
        if (iid == IID_INUXComponentCategories) return QueryCategories(out);
        return SimObject::QueryInterface(iid, out);
    }

    int32_t CreateComponent(const _nuxUID& classId, INUXUnknown* outer, const _nuxUID& iid,
                            void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        if (auto scripted = TakeScripted(NuxCall::CreateComponent)) return *scripted;
        NUXPtr<INUXClassFactory> factory;
        {
            std::lock_guard lock(m_mutex);
            auto definition = m_definitions.find(classId);
            if (definition == m_definitions.end()) return NUX_E_CLASS_NOT_REGISTERED;
            auto found = m_factories.find(definition->second.implClassId);
            if (found == m_factories.end()) return NUX_E_CLASS_NOT_REGISTERED;
            factory = found->second;
        }
        return factory->CreateInstance(this, outer, iid, out);
    }

    int32_t GetComponentDefinition(const _nuxUID& classId, const _nuxUID& iid,
                                   void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        if (auto scripted = TakeScripted(NuxCall::GetComponentDefinition)) return *scripted;
        std::lock_guard lock(m_mutex);
        auto found = m_definitions.find(classId);
        if (found == m_definitions.end()) return NUX_E_CLASS_NOT_REGISTERED;
        return found->second.definition->QueryInterface(iid, out);
    }

    int32_t GetClassFactory(const _nuxUID& implClassId, const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        if (auto scripted = TakeScripted(NuxCall::GetClassFactory)) return *scripted;
        std::lock_guard lock(m_mutex);
        auto found = m_factories.find(implClassId);
        if (found == m_factories.end()) return NUX_E_CLASS_NOT_REGISTERED;
        return found->second->QueryInterface(iid, out);
    }

    int32_t CreateValue(const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        if (auto scripted = TakeScripted(NuxCall::CreateValue)) return *scripted;
        return NewValue(NUXUID_Null, nullptr, 0)->QueryInterface(iid, out);
    }

    int32_t RegisterComponentDefinition(INUXComponentDefinition* definition) override {
        if (auto scripted = TakeScripted(NuxCall::Register)) return *scripted;
        if (!definition) return NUX_E_POINTER;
        _nuxUID classId{};
        _nuxUID implClassId{};
        int32_t result = definition->GetClassID(&classId);
        if (NUXFAILED(result)) return result;
        result = ReadImplClassId(definition, implClassId);
        if (NUXFAILED(result)) return result;
        std::lock_guard lock(m_mutex);
        m_definitions[classId] = {NUXPtr<INUXComponentDefinition>(definition), implClassId};
        return NUX_S_OK;
    }

    int32_t RegisterClassFactory(const _nuxUID& implClassId, const _nuxUID& classId,
                                 INUXClassFactory* factory) override {
        if (auto scripted = TakeScripted(NuxCall::Register)) return *scripted;
        if (!factory) return NUX_E_POINTER;
        std::lock_guard lock(m_mutex);
        m_factories[implClassId] = NUXPtr<INUXClassFactory>(factory);
        return NUX_S_OK;
    }

    int32_t WriteTrace(uint32_t level, const char* text) override {
        if (!text) return NUX_E_POINTER;
        RecordTrace(level, text);
        return NUX_S_OK;
    }

    std::optional<NuxRegisteredClass> Find(const _nuxUID& classId) {
        std::lock_guard lock(m_mutex);
        auto found = m_definitions.find(classId);
        if (found == m_definitions.end()) return std::nullopt;
        NuxRegisteredClass record{classId, NUXUID_Null, found->second.implClassId, u"", false};
        DescribeDefinition(found->second.definition.Get(), record);
        record.hasFactory = m_factories.count(found->second.implClassId) != 0;
        return record;
    }

private:
    void AddClass(NUXPtr<INUXComponentDefinition> definition, const _nuxUID& implClassId,
                  NUXPtr<INUXClassFactory> factory) {
        _nuxUID classId{};
        definition->GetClassID(&classId);
        m_definitions[classId] = {std::move(definition), implClassId};
        m_factories[implClassId] = std::move(factory);
    }

    std::mutex m_mutex;
    std::map<_nuxUID, DefinitionEntry, UIDLess> m_definitions;
    std::map<_nuxUID, NUXPtr<INUXClassFactory>, UIDLess> m_factories;
};

int32_t HostEntry(const _nuxUID& iid, void** out) {
    if (!out) return NUX_E_POINTER;
    *out = nullptr;
    if (auto scripted = TakeScripted(NuxCall::HostEntry)) return *scripted;
    return CurrentHost()->QueryInterface(iid, out);
}

}  // namespace

NUXPtr<INUXComponentFactory> NewHost() { return NUXPtr<INUXComponentFactory>(new SimHost); }

}  // namespace qelsim::nuxsim

int32_t NUXGetComponentFactory(const _nuxUID& iid, void** out) {
    return qelsim::nuxsim::HostEntry(iid, out);
}

int32_t NUXGetHostInterface(const _nuxUID& iid, void** out) {
    return qelsim::nuxsim::HostEntry(iid, out);
}

namespace qelsim {

std::optional<NuxRegisteredClass> FindNuxRegisteredClass(const _nuxUID& classId) {
    auto host = nuxsim::CurrentHost();
    return static_cast<nuxsim::SimHost*>(host.Get())->Find(classId);
}

}  // namespace qelsim
