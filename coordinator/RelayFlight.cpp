/*
 * Carries flight events from the relays to the run's one writer as a string of small binary
 * records. On a relay, RelayFlightLog appends a record per event until Take hands them over; on
 * the master, RelayFlightMerge::Add reads them back in order and replays them, with reply ids and
 * tids turned into the run's own. The Put calls and the Get calls describe the same layout, so a
 * change to one side needs the same change on the other.
 */
#include "coordinator/RelayFlight.h"

namespace coordinator {

namespace {

// Lowest byte first whatever the machine: 0x01020304 goes out as 04 03 02 01.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Refers to the string without copying it, so the string must outlive it. A read that fails leaves
// the position where it was.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    bool More() const { return at_ < bytes_.size(); }
    bool Get8(char& v) {
        if (at_ + 1 > bytes_.size()) return false;
        v = bytes_[at_++];
        return true;
    }
    bool Get32(std::uint32_t& v) {
        std::uint64_t wide = 0;
        if (!Get(4, wide)) return false;
        v = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool Get64(std::uint64_t& v) { return Get(8, v); }
    bool GetBytes(std::size_t n, const char*& p) {
        // Compared with what is left, not by adding to at_, so that a huge length cannot wrap
        // round.
        if (n > bytes_.size() - at_) return false;
        p = bytes_.data() + at_;
        at_ += n;
        return true;
    }

private:
    bool Get(int n, std::uint64_t& v) {
        if (at_ + static_cast<std::size_t>(n) > bytes_.size()) return false;
        v = 0;
        // By way of unsigned char: a byte such as 0xff could be negative as a plain char and set
        // all the higher bits.
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(n);
        return true;
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

ReplyId RelayFlightLog::Prepared(const void* bytes, std::size_t length) {
    const ReplyId id = next_++;
    records_.push_back('P');
    Put32(records_, id);
    Put32(records_, static_cast<std::uint32_t>(length));
    records_.append(static_cast<const char*>(bytes), length);
    return id;
}

void RelayFlightLog::Reported(int worker, const void* bytes, std::size_t length) {
    // A worker's first report starts from a chain of 0, the value a new map entry gets.
    std::uint64_t& chain = chains_[worker];
    chain = FoldReport(chain, bytes, length);
    records_.push_back('F');
    Put32(records_, static_cast<std::uint32_t>(tidOf_(worker)));
    Put64(records_, chain);
}

void RelayFlightLog::Answered(int worker, ReplyId reply) {
    records_.push_back('A');
    Put32(records_, static_cast<std::uint32_t>(tidOf_(worker)));
    Put32(records_, reply);
}

// tidOf_ must still know the worker at this point, though it has ended.
void RelayFlightLog::Ended(int worker) {
    records_.push_back('E');
    Put32(records_, static_cast<std::uint32_t>(tidOf_(worker)));
}

std::string RelayFlightLog::Take() {
    std::string taken;
    taken.swap(records_);
    return taken;
}

// Records ahead of a malformed one have already been written when this returns false.
bool RelayFlightMerge::Add(FlightWriter& flightWriter, int relay, const std::string& records,
                           const std::function<int(int)>& indexOf) {
    Cursor in(records);
    while (in.More()) {
        char kind = 0;
        std::uint32_t tid = 0, id = 0, length = 0;
        std::uint64_t chain = 0;
        const char* bytes = nullptr;
        if (!in.Get8(kind)) return false;
        switch (kind) {
            case 'P':
                if (!in.Get32(id) || !in.Get32(length) || !in.GetBytes(length, bytes)) return false;
                // Each relay numbers its replies from 0, so the relay is part of the key: reply 0
                // of two relays is two entries.
                ids_[{relay, id}] = flightWriter.Prepared(bytes, length);
                break;
            case 'A': {
                if (!in.Get32(tid) || !in.Get32(id)) return false;
                // Both fields are read before anything is looked up, so a record that is passed
                // over still leaves the cursor at the next one.
                const auto known = ids_.find({relay, id});
                const int worker = indexOf(static_cast<int>(tid));
                if (known != ids_.end() && worker >= 0)
                    flightWriter.Answered(worker, known->second);
                break;
            }
            case 'F': {
                if (!in.Get32(tid) || !in.Get64(chain)) return false;
                const int worker = indexOf(static_cast<int>(tid));
                if (worker >= 0) flightWriter.ReportedChain(worker, chain);
                break;
            }
            case 'E': {
                if (!in.Get32(tid)) return false;
                const int worker = indexOf(static_cast<int>(tid));
                if (worker >= 0) flightWriter.Ended(worker);
                break;
            }
            default:
                // The length of an unknown kind is unknown too, so the next record cannot be
                // found.
                return false;
        }
    }
    return true;
}

}  // namespace coordinator
