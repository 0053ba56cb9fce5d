/*
 * Runs suggestion searches on one worker thread. request() and addWord() queue work under mutex_
 * and wake the thread. loop() opens the suggester on its first wake-up, applies added words, then
 * takes requests in FIFO order and runs each search with the lock released. cancel() and
 * cancelAll() either drop queued requests or set cancelRunning_, which the running search polls
 * and which loop() checks again before calling back. running_ holds 0 while no search runs, which
 * is why tickets start at 1.
 */
#include "suggestion_worker.h"

namespace rivavez::dictionary {

SuggestionWorker::SuggestionWorker(std::string folder, std::string frequencyFile)
    : SuggestionWorker([folder = std::move(folder), frequencyFile = std::move(frequencyFile)] {
          return Suggester::open(folder, frequencyFile);
      })
{
}

// thread_ is declared last, so it starts only after opener_, the mutex and the queue are
// constructed; loop() touches them at once.
SuggestionWorker::SuggestionWorker(Opener opener) : opener_(std::move(opener)), thread_([this] { loop(); }) {}

SuggestionWorker::~SuggestionWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        // This makes a search in progress return early, so join() does not wait for a whole search
        // to finish.
        cancelRunning_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t SuggestionWorker::request(std::string word, size_t n, Done done)
{
    std::lock_guard lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    queue_.push_back(Request{ticket, std::move(word), n, std::move(done)});
    wake_.notify_all();
    return ticket;
}

void SuggestionWorker::cancel(uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    if (running_ == ticket)
        cancelRunning_ = true;
    std::erase_if(queue_, [ticket](const Request &r) { return r.ticket == ticket; });
}

void SuggestionWorker::cancelAll()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    if (running_)
        cancelRunning_ = true;
}

void SuggestionWorker::addWord(std::string word)
{
    std::lock_guard lock(mutex_);
    added_.push_back(std::move(word));
    wake_.notify_all();
}

void SuggestionWorker::loop()
{
    std::unique_ptr<Suggester> suggester;
    std::string openError;
    bool opened = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !added_.empty(); });
        // Checked before anything else, so requests still queued at destruction never run and
        // never call back.
        if (stopping_)
            return;
        if (!opened) {
            // Opening reads the index (tens of milliseconds, a second when it must be rebuilt):
            // done once, unlocked, so requests can still be queued and cancelled meanwhile.
            lock.unlock();
            try {
                suggester = opener_();
            } catch (const std::exception &e) {
                openError = e.what();
            }
            lock.lock();
            opened = true;
            continue;
        }
        if (suggester)
            for (const auto &w : added_)
                suggester->addWord(w);
        added_.clear();
        if (queue_.empty())
            continue;
        Request r = std::move(queue_.front());
        queue_.pop_front();
        running_ = r.ticket;
        // Reset before unlocking, so a cancel aimed at an earlier request does not stop this one.
        cancelRunning_ = false;
        lock.unlock();
        std::vector<std::string> result;
        if (suggester)
            result = suggester->suggest(r.word, r.n, &cancelRunning_);
        lock.lock();
        running_ = 0;
        // A cancel that arrived after the search had already finished still lands here, so a
        // cancelled ticket never reaches its callback.
        if (cancelRunning_ || stopping_)
            continue;
        // The callback runs unlocked, so it may queue or cancel requests itself.
        lock.unlock();
        r.done(r.ticket, std::move(result), openError);
        lock.lock();
    }
}

} // namespace rivavez::dictionary
