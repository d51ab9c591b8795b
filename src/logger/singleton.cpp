#include "zelk/loggers.h"

#include <mutex>

namespace {

// Guards the first use of instance() against a second thread doing the same.
std::mutex& singletonLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

template <class T>
CZelkUtilSingleton<T>* CZelkUtilSingleton<T>::singleton_ = nullptr;

template <class T>
CZelkUtilSingleton<T>::CZelkUtilSingleton() : CZelkUtilCleanup(), object_()
{
}

template <class T>
CZelkUtilSingleton<T>::~CZelkUtilSingleton() = default;

template <class T>
void CZelkUtilSingleton<T>::cleanup(void* /*data*/)
{
    std::lock_guard<std::mutex> guard(singletonLock());
    delete this;
    instance_i() = nullptr;
}

template <class T>
T* CZelkUtilSingleton<T>::instance()
{
    std::lock_guard<std::mutex> guard(singletonLock());
    CZelkUtilSingleton*& singleton = instance_i();
    if (singleton == nullptr) {
        singleton = new CZelkUtilSingleton();
        CZelkUtilObjectManager::at_exit(singleton, nullptr);
    }
    return &singleton->object_;
}

template <class T>
CZelkUtilSingleton<T>*& CZelkUtilSingleton<T>::instance_i()
{
    return singleton_;
}

// Exported through the extern declaration in loggers.h, which carries the
// export attribute (repeating it here only earns a warning).
template class CZelkUtilSingleton<ZelkLogger>;
