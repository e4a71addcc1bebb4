#pragma once

// The Windows services the module uses, all at once.

#include "win/Bstr.h"
#include "win/Guid.h"
#include "win/Heap.h"
#include "win/Sync.h"
#include "win/System.h"
#include "win/Time.h"
#include "win/WinTypes.h"
