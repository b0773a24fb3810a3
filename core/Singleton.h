#pragma once

namespace Ferrox
{

/** Base of a class with one process-wide instance, built on the first request
    (safe when several threads ask at once) and destroyed at process exit.

    A class T derives from Singleton<T>; its default constructor builds the
    instance (it may be private when Singleton<T> is a friend). */
template <class T> class Singleton
{
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
};

} // namespace Ferrox
