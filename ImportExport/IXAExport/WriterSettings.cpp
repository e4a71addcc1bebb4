/*
 * Small helpers for configuring a writer plug-in, which differ in how they show failure. Those
 * that make or fetch an object return null, so their callers have to test the result, while those
 * that pass a setting to the writer raise an error when it refuses.
 */
#include "ImportExport/IXAExport/WriterSettings.h"

#include "core/XError.h"
#include "nux/INUXValue.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"

#include "componentbase/NUXCall.h"
#include "ixautil/IXAString.h"

NUXPtr<INUXValue> NewBooleanValue(INUXComponentFactory* factory, bool value) {
    NUXPtr<INUXValue> object;
    const int32_t created = factory->CreateValue(IID_INUXValue, object.OutVoid());
    if (NUXFAILED(created) || !object) return nullptr;
    // The Boolean travels as a 32-bit 0 or 1, so the size given is 4 bytes, not sizeof(bool).
    const uint32_t data = value ? 1 : 0;
    if (NUXFAILED(object->SetValue(NUXTypeID_Boolean, &data, sizeof data, 0))) return nullptr;
    return object;
}

void SetWriterParameter(IXA::IMediaWriter* writer, const _nuxUID& parameter, INUXValue* value) {
    if (NUXFAILED(writer->SetParameter(parameter, value))) {
        +XError("WRITER_PARAMETER_NOT_SET").AddParam("str parameter", NUXUIDToString(parameter));
    }
}

void PassParametersXml(IXA::IMediaWriter* writer, const icu::UnicodeString& parametersXml) {
    NUXPtr<IXA::IParametersXML> parametersXML;
    const int32_t queried =
        writer->QueryInterface(IXA::IID_IParametersXML, parametersXML.OutVoid());
    if (NUXFAILED(queried) || !parametersXML) return;
    // The parameter is const and getTerminatedBuffer() is not, hence the copy.
    icu::UnicodeString text(parametersXml);
    IXA::IXAString parametersXMLString(text.getTerminatedBuffer());
    const int32_t result = parametersXML->SetValues(parametersXMLString.GetInterface());
    if (NUXFAILED(result)) {
        throw NUXCallError("parametersXML->SetValues(parametersXMLString.InArg())", result);
    }
}

NUXPtr<INUXComponentFactory> HostComponentFactory() {
    NUXPtr<INUXComponentFactory> factory;
    if (NUXFAILED(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()))) {
        // Cleared on failure, so callers need only a null test.
        factory = nullptr;
    }
    return factory;
}

// Only the exact names "." and ".." are refused, so "..a" passes. Both separators count on every
// platform: "a/b" and "a\b" each fail.
bool IsPlainOutputName(const icu::UnicodeString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    return name.indexOf(u'\\') < 0 && name.indexOf(u'/') < 0;
}
