#include "ImportExport/common/OlkIndexTableWriter.h"

// The interface has no data: copies copy nothing.
OlkIndexTableWriter::OlkIndexTableWriter() = default;
OlkIndexTableWriter::OlkIndexTableWriter(const OlkIndexTableWriter&) {}
OlkIndexTableWriter& OlkIndexTableWriter::operator=(const OlkIndexTableWriter&) { return *this; }
OlkIndexTableWriter::~OlkIndexTableWriter() = default;
