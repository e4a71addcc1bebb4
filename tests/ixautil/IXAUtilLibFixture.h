#pragma once

// Tests of the utility library start with it down and uncounted, and leave it
// so; the host is the stand-in's.

#include <gtest/gtest.h>

#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"

#include "ixautil/IXAUtilLib.h"
#include "ixautil/IXAUtilLibState.h"
#include "support/RaisedCode.h"

class IXAUtilLibTest : public testing::Test {
protected:
    void SetUp() override {
        Down();
        ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, m_host.OutVoid()), NUX_S_OK);
    }
    void TearDown() override { Down(); }

    static void Down() {
        IXAUtilLibUninitialize();
        IXAUtilLibGetState().useCount = 0;
    }
    static int32_t UseCount() { return IXAUtilLibGetState().useCount.load(); }

    NUXPtr<INUXComponentFactory> m_host;
};
