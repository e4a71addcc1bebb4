#pragma once

// XDCAM volumes for the device tests: folders of a temporary directory
// mounted as drives, each with the MEDIAPRO.XML a test writes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Dialog.h"
#include "qelsim/Files.h"

#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace xdcamtest {

struct Material {
    std::string videoType;
    std::string audioType;
    std::string fps;
};

// A catalogue shaped as a deck writes it: the materials inside Contents,
// each with a component.
inline std::string MediaproXml(const std::vector<Material>& materials) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MediaProfile xmlns=\"http://example.com/xdcam/mediaprofile\" version=\"1.20\">\n"
        "\t<Properties><System systemKind=\"deck\"/></Properties>\n"
        "\t<Contents>\n";
    int n = 0;
    for (const auto& m : materials) {
        char uri[32];
        std::snprintf(uri, sizeof uri, "./Clip/C%04d.MXF", ++n);
        xml += "\t\t<Material uri=\"" + std::string(uri) + "\" type=\"MXF\" videoType=\"" +
               m.videoType + "\" audioType=\"" + m.audioType + "\" fps=\"" + m.fps +
               "\" ch=\"4\">\n\t\t\t<Component uri=\"./Sub/C0001S01.MXF\" type=\"PD-Meta\"/>\n"
               "\t\t</Material>\n";
    }
    return xml + "\t</Contents>\n</MediaProfile>\n";
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    qeltest::WriteWholeFile(path, bytes);
}

inline std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The posix root of every volume is a folder of one temporary directory.
class XdcamVolumes : public testing::Test {
protected:
    // Mounts the folder <drive> of the temporary directory as the drive; with
    // a catalogue it holds MEDIAPRO.XML and an empty Clip folder.
    std::string Mount(char drive, int32_t group, const std::string* mediapro, bool available = true,
                      uint32_t infoValue = 0) {
        const std::string root = Root(drive);
        std::filesystem::create_directories(root);
        if (mediapro) {
            WriteFile(root + "/MEDIAPRO.XML", *mediapro);
            std::filesystem::create_directories(root + "/Clip");
        }
        qelsim::VolumeSpec spec;
        spec.drive = drive;
        spec.posixRoot = root;
        spec.name = u"VOL_" + std::u16string(1, char16_t(drive));
        spec.group = group;
        spec.available = available;
        spec.infoValue = infoValue;
        qelsim::MountVolume(spec);
        return root;
    }
    std::string MountDisc(char drive, int32_t group, const std::vector<Material>& materials) {
        const std::string xml = MediaproXml(materials);
        return Mount(drive, group, &xml);
    }

    std::string Root(char drive) const { return m_dir / std::string(1, drive); }

    // The dialogs shown are exactly `count` "Error reading MEDIAPRO.XML".
    static void ExpectReadErrorDialogs(size_t count) {
        const auto dialogs = qelsim::Dialogs();
        ASSERT_EQ(dialogs.size(), count);
        for (const auto& d : dialogs) {
            EXPECT_EQ(d.text, "Error reading MEDIAPRO.XML");
            EXPECT_EQ(d.buttons, "OK");
            EXPECT_EQ(d.defaultButton, 1);
        }
    }
    static void AnswerReadErrorDialogs(int count) {
        for (int i = 0; i < count; ++i) qelsim::ScriptDialogAnswer(1);
    }

    TempDir m_dir;
};

}  // namespace xdcamtest
