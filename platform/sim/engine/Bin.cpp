#include "engine/ABin.h"

ABin* ABin::New(std::string name) { return new ABin(std::move(name)); }

bool ABin::IsVolume(const ABin* bin) { return bin != nullptr && bin->m_volume; }
