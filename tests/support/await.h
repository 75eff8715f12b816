#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to its end inside a nested event loop and hands back its result, rethrowing
// its exception (QCoro::waitFor would lose it). A stuck coroutine fails after 30 s instead of
// hanging the test run.
namespace tarvo::test {

namespace detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error, bool &done,
                      QEventLoop &loop)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void runUntil(const bool &done, QEventLoop &loop)
{
    if (done)
        return;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    loop.exec();
    if (!done)
        throw std::runtime_error("coroutine did not finish within 30 s");
}
} // namespace detail

template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    detail::capture(std::move(task), out, error, done, loop);
    detail::runUntil(done, loop);
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

inline void await(QCoro::Task<> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    detail::capture(std::move(task), error, done, loop);
    detail::runUntil(done, loop);
    if (error)
        std::rethrow_exception(error);
}

} // namespace tarvo::test
