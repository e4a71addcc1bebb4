// AAF file objects as the engine's mob conversion hands them out: named, and
// recording when they are closed and destroyed.

#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Ixa.h"

namespace qelsim {
namespace {

class SimAAFFile : public nuxsim::SimObject<IAAFFile> {
public:
    explicit SimAAFFile(std::string name) : m_name(std::move(name)) {}
    ~SimAAFFile() override { nuxsim::RecordAAFFileEvent("Destroy " + m_name); }

    int32_t Close() override {
        nuxsim::RecordAAFFileEvent("Close " + m_name);
        return NUX_S_OK;
    }

private:
    std::string m_name;
};

}  // namespace

NUXPtr<IAAFFile> MakeAAFFile(const std::string& name) {
    return NUXPtr<IAAFFile>(new SimAAFFile(name));
}

}  // namespace qelsim
