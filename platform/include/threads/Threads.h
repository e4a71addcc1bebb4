#pragma once

// The threads library, all at once.

#include "threads/Mutex.h"
#include "threads/Sema.h"
#include "threads/ThreadControl.h"
#include "threads/ThreadSafeLong.h"
#include "threads/TimeAPI.h"
