// The encoder factory: every XDCAM format of the export dialog, in the project
// types that offer it, gets the encoder of its file layout.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Assert.h"

#include "HdMuxDriver.h"
#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "MxfTestEncoder.h"
#include "XdcamTestSupport.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;

// Stands for the encoder class a row expects: the test turns D10 into a cast to D10Encode and Dv
// into a cast to DvEncode.
enum class Kind { D10, Dv };

// One row holds a format twice, as the dialog names it and as the encoder names it, so the test
// can check the translation between the two enums before it checks the encoder.
struct FactoryCase {
    // Becomes the suffix of the generated test's name, so it must be unique among the rows and
    // hold only characters googletest accepts there.
    const char* name;
    projType_t project;
    XdcamVideoFormat dialogFormat;
    mxf::VideoFormat encoderFormat;
    Kind kind;
    // In bytes. The Dv rows spell out their sum: for NTSC, four sound slots of 3584 give 14336,
    // and with 512 and 120320 that makes 135168. Every size in the table is a multiple of 512.
    uint32_t packageSize;  // with 4 channels of 16-bit sound
};

class EncodeFactoryFormats : public testing::TestWithParam<FactoryCase> {};

INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeFactoryFormats,
    testing::Values(FactoryCase{"Imx30Ntsc", kProjType_NTSC, kXdcVF_IMX30, mxf::ksVideoFormat_IMX30,
                                Kind::D10, 177664},
                    FactoryCase{"Imx40Ntsc", kProjType_NTSC, kXdcVF_IMX40, mxf::ksVideoFormat_IMX40,
                                Kind::D10, 219136},
                    FactoryCase{"Imx50Ntsc", kProjType_NTSC, kXdcVF_IMX50, mxf::ksVideoFormat_IMX50,
                                Kind::D10, 261120},
                    FactoryCase{"Dv25Ntsc", kProjType_NTSC, kXdcVF_DV25, mxf::ksVideoFormat_DV25,
                                Kind::Dv, 4 * 3584 + 512 + 120320},
                    FactoryCase{"Imx30Pal", kProjType_PAL, kXdcVF_IMX30, mxf::ksVideoFormat_IMX30,
                                Kind::D10, 212992},
                    FactoryCase{"Imx40Pal", kProjType_PAL, kXdcVF_IMX40, mxf::ksVideoFormat_IMX40,
                                Kind::D10, 262656},
                    FactoryCase{"Imx50Pal", kProjType_PAL, kXdcVF_IMX50, mxf::ksVideoFormat_IMX50,
                                Kind::D10, 312832},
                    FactoryCase{"Dv25Pal", kProjType_PAL, kXdcVF_DV25, mxf::ksVideoFormat_DV25,
                                Kind::Dv, 4 * 4096 + 512 + 144384}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the export's own path: project and dialog format give a VCID, the setting built on it
// gives the encoder's format, and a composition of that format goes to the factory.
TEST_P(EncodeFactoryFormats, GiveTheEncoderOfTheirLayout) {
    const FactoryCase& c = GetParam();
    xdcamtest::SetProject(c.project, 720);
    // The setting below is built from this id, so a zero ends the case here.
    const uint32_t vcid = XdcamExportSetting::GetXdcamVCID(c.project, c.dialogFormat);
    ASSERT_NE(vcid, 0u);
    const XdcamExportSetting setting(vcid, 16, true, false, true, false, 0, false, false, false, 0,
                                     0);
    // Fatal on a mismatch, because the composition takes its format from the setting and the later
    // checks would then judge the wrong encoder.
    ASSERT_EQ(setting.GetXdcamFormat(), c.encoderFormat);

    const NvMxfComposition comp =
        mxftest::SdComposition(setting.GetXdcamFormat(), c.project == kProjType_NTSC, 4, 10);
    // In these formats the ANC flag must change neither the encoder class nor the package size, so
    // both passes share one set of expectations.
    for (bool withANC : {false, true}) {
        const auto enc = mxf::CreateXdcamEncoder(&comp, withANC);
        ASSERT_NE(enc, nullptr);
        if (c.kind == Kind::D10) {
            EXPECT_NE(dynamic_cast<mxf::D10Encode*>(enc.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<mxf::DvEncode*>(enc.get()), nullptr);
        }
        EXPECT_EQ(enc->GetContentPackageSize(), c.packageSize);
    }
}

TEST(EncodeFactory, LongGopHdGivesTheHdEncoderWithAncWhenAsked) {
    const NvMxfComposition comp =
        hdtest::HdComposition(qelsim::XdcamHdSettings(50, 25, 1, true), 4, 10);
    for (bool withANC : {false, true}) {
        const auto enc = mxf::CreateXdcamEncoder(&comp, withANC);
        ASSERT_NE(dynamic_cast<mxf::XdcamHDEncode*>(enc.get()), nullptr);
        // XdcamHDEncodeWithANC passes the cast above as well, so only this comparison tells the
        // two encoders apart.
        EXPECT_EQ(dynamic_cast<mxf::XdcamHDEncodeWithANC*>(enc.get()) != nullptr, withANC);
        EXPECT_EQ(enc->GetEditUnitsPerBodyPartition(), 240u);
        // Zero, as there is no constant size to report: long GOP pictures differ in length, and
        // the packages with them.
        EXPECT_EQ(enc->GetContentPackageSize(), 0u);
    }
}

TEST(EncodeFactory, GivesNoEncoderWithoutAFormat) {
    // Starts from a composition with a valid format, so that the format set in the loop is the
    // only reason for a refusal.
    NvMxfComposition comp = mxftest::SdComposition(mxf::ksVideoFormat_IMX50, false, 4, 10);
    for (uint32_t format : {uint32_t(mxf::ksVideoFormat_None), 9u}) {
        comp.SetVideoFormat(mxf::VideoFormat(format));
        // Announced anew in each pass, before the call that raises it.
        qelsim::ExpectAssertion("this is not supported");
        EXPECT_THROW(mxf::CreateXdcamEncoder(&comp, false), qelsim::AssertionFailure) << format;
    }
    // Where the host lets the program go on: no encoder, and the assertion said why.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    // The loop left the format at 9, so it is set back to none for the calls that return instead
    // of throwing.
    comp.SetVideoFormat(mxf::ksVideoFormat_None);
    EXPECT_EQ(mxf::CreateXdcamEncoder(&comp, true), nullptr);
    EXPECT_EQ(mxf::CreateXdcamEncoder(nullptr, false), nullptr);
    EXPECT_EQ(qelsim::Assertions().back().condition, "this is not supported");
}

}  // namespace
