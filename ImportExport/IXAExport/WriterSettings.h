#pragma once

// What the writeback behaviours tell a writer plug-in while they open it: a
// Boolean parameter, the parameters XML of the export dialog.

#include <cstdint>

#include <unicode/unistr.h>

#include "ixa/IXAMediaWriter.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXValue.h"
#include "nux/NUXPtr.h"

#include "componentbase/NUXCall.h"

// Writer parameter: the write replaces a range of the existing file in place.
inline constexpr _nuxUID kParamID_PartialReplacement =
    NUXUIDFromString("B140695C-6D02-4C55-B81B-F9ECE3FCBE31");

// A Boolean value object made through the factory; null when it cannot be made.
NUXPtr<INUXValue> NewBooleanValue(INUXComponentFactory* factory, bool value);
// Sets the writer's parameter to the value; the writeback cannot go on
// without it: a refusal raises the XError "WRITER_PARAMETER_NOT_SET"
// ("str parameter").
void SetWriterParameter(IXA::IMediaWriter* writer, const _nuxUID& parameter, INUXValue* value);

// Hands the XML to a writer that has the parameters-XML interface; a writer
// without it is left alone. A refusal raises the logic error
// "NUX call failed: parametersXML->SetValues(parametersXMLString.InArg())".
void PassParametersXml(IXA::IMediaWriter* writer, const icu::UnicodeString& parametersXml);

// The plug-in host's component factory; null when the host has none.
NUXPtr<INUXComponentFactory> HostComponentFactory();

// The progress text while the clips go to the writer.
inline constexpr const char* kAddingClipsText = "Initializing IXA Export: Adding Clips...";

// Whether a name of an output is a plain file name: not empty, not "." or
// "..", without a separator.
bool IsPlainOutputName(const icu::UnicodeString& name);

// A framework call whose text is given: a failed result raises
// NUXCallError(call, result).
inline void NUXCallChecked(int32_t result, const char* call) {
    if (NUXFAILED(result)) throw NUXCallError(call, result);
}
