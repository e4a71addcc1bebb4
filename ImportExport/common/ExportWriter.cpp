/*
 * Gives the data-free writer interface its special members and the factory through which callers
 * get a file writer without naming its class.
 */
#include "ImportExport/common/ExportWriter.h"

#include "ImportExport/common/DefaultExportWriter.h"

// The interface has no data: copies copy nothing.
ExportWriter::ExportWriter() = default;
ExportWriter::ExportWriter(const ExportWriter&) {}
ExportWriter& ExportWriter::operator=(const ExportWriter&) { return *this; }
ExportWriter::~ExportWriter() = default;

boost::shared_ptr<ExportWriter> ExportWriter::CreateDefaultWriter(const char16_t* path,
                                                                  uint64_t bufferSize,
                                                                  bool direct) {
    // The constructor takes direct before bufferSize, the reverse of this function; both convert
    // implicitly, so a mix-up would still compile.
    return boost::shared_ptr<ExportWriter>(new DefaultExportWriter(path, direct, bufferSize));
}
