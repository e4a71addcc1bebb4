// Every engine object alive is known by its address, so that the live counts
// name the kinds a test left behind.

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "engine/AObject.h"
#include "sim/Kit.h"

namespace {

struct LiveEngineObjects {
    std::mutex mutex;
    std::unordered_set<const AObject*> objects;
    std::set<std::string> names;  // the kinds' names handed out, kept for the process
};

LiveEngineObjects& live() {
    static auto* l = new LiveEngineObjects;  // engine objects of the process may outlive statics
    return *l;
}

std::string KindName(const AObject& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace

AObject::AObject() {
    std::lock_guard lock(live().mutex);
    live().objects.insert(this);
}

AObject::~AObject() {
    std::lock_guard lock(live().mutex);
    live().objects.erase(this);
}

namespace qelsim::detail {

// Asked between tests, when no engine object is half made or half destroyed.
std::vector<LiveCount> EngineObjectCounts() {
    std::lock_guard lock(live().mutex);
    std::map<std::string, int64_t> byKind;
    for (const AObject* object : live().objects) ++byKind[KindName(*object)];
    std::vector<LiveCount> out;
    for (const auto& [name, count] : byKind) {
        const std::string& kept = *live().names.insert("engine objects (" + name + ")").first;
        out.push_back({kept.c_str(), count});
    }
    return out;
}

}  // namespace qelsim::detail
