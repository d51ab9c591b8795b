/*
 * Occupies the name of a log's mutex with an event, since Windows keeps both kinds of object in
 * one namespace; the returned object owns the handle and so keeps the name taken.
 */
#include "logger/lock_squatter.h"

#include <windows.h>

namespace zelktest {
namespace {

// An event that holds the mutex's name: CreateMutexW and OpenMutexW both fail.
class NameTakenByEvent : public LockSquat {
public:
    explicit NameTakenByEvent(HANDLE event) : mEvent(event) {}
    ~NameTakenByEvent() override { CloseHandle(mEvent); }

private:
    HANDLE mEvent;
};

}  // namespace

std::vector<std::string> lockSquatKinds() { return {"event"}; }

std::unique_ptr<LockSquat> squatLock(const std::string& kind, const std::string& logName, const std::string&)
{
    if (kind != "event") return nullptr;
    // The log name "app" gives "Global\app.Mutex"; widening char by char is right for ASCII names
    // only.
    const std::wstring name = L"Global\\" + std::wstring(logName.begin(), logName.end()) + L".Mutex";
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (event == nullptr) return nullptr;
    return std::make_unique<NameTakenByEvent>(event);
}

}  // namespace zelktest
