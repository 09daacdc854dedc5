/*
 * Packs the messages between master and relays into PVM buffers and unpacks them again. A Send
 * function opens a new buffer with the kind, adds its fields and sends it; TakeRelayMessage reads
 * the kind and then the fields for it. PVM requires unpacking in the order and with the types of
 * the packing, so both sides must change together. Ranges and list lengths are checked on the way
 * in, before the values are used as enums or sizes.
 */
#include "coordinator/RelayLink.h"

#include <pvm3.h>

#include <cmath>

namespace coordinator {

namespace {

// Has to come before any Pack call: pvm_initsend clears the send buffer, so whatever was packed
// earlier and not sent is gone.
void Begin(RelayKind kind) {
    pvm_initsend(PvmDataDefault);
    int k = static_cast<int>(kind);
    pvm_pkint(&k, 1, 1);
}

void PackInt(int value) { pvm_pkint(&value, 1, 1); }
void PackLong(long value) { pvm_pklong(&value, 1, 1); }
void PackDouble(double value) { pvm_pkdouble(&value, 1, 1); }
// None travels as -1, so this suits figures that cannot be negative: a value of -0.5 would arrive
// as none.
void PackOptional(const std::optional<double>& value) { PackDouble(value ? *value : -1); }
// PVM takes a C string, so text after a zero byte would not be sent.
void PackString(const std::string& text) { pvm_pkstr(const_cast<char*>(text.c_str())); }

bool UnpackInt(int& value) { return pvm_upkint(&value, 1, 1) >= 0; }
bool UnpackLong(long& value) { return pvm_upklong(&value, 1, 1) >= 0; }
bool UnpackOptional(std::optional<double>& value) {
    double v = 0;
    // NaN is refused here because it fails the test v >= 0 and would otherwise pass for none.
    if (pvm_upkdouble(&v, 1, 1) < 0 || std::isnan(v)) return false;
    if (v >= 0)
        value = v;
    else
        value.reset();
    return true;
}
// pvm_upkstr writes the whole string: the buffer is as large as the message.
bool UnpackString(std::string& text, int messageBytes) {
    std::vector<char> buffer(static_cast<size_t>(messageBytes) + 1, '\0');
    if (pvm_upkstr(buffer.data()) < 0) return false;
    text = buffer.data();
    return true;
}

}  // namespace

int SendRelayLine(int to, RelayLine how, const std::string& text) {
    Begin(RelayKind::Line);
    PackInt(static_cast<int>(how));
    PackString(text);
    return pvm_send(to, kRelayTag);
}

int SendRelayFigures(int to, long reports, long summaries,
                     const std::vector<WorkerRecord>& workers) {
    Begin(RelayKind::Figures);
    PackLong(reports);
    PackLong(summaries);
    PackInt(static_cast<int>(workers.size()));
    // The host is not sent: the master adds its name and index from its own record of the relay.
    for (const WorkerRecord& w : workers) {
        PackInt(w.tid);
        PackInt(w.pid);
        PackInt(w.slot);
        PackInt(static_cast<int>(w.end));
        PackInt(static_cast<int>(w.lostBy));
        unsigned seed = w.seed;
        pvm_pkuint(&seed, 1, 1);
        PackLong(w.reports);
        PackLong(w.malformed);
        PackOptional(w.best);
        PackOptional(w.processorShare);
        PackOptional(w.runQueueShare);
        PackDouble(w.startedAt);
        PackOptional(w.endedAt);
    }
    return pvm_send(to, kRelayTag);
}

int SendRelaySeedsWanted(int to, int count) {
    Begin(RelayKind::SeedsWanted);
    PackInt(count);
    return pvm_send(to, kRelayTag);
}

int SendRelayBestBy(int to, const std::string& who) {
    Begin(RelayKind::BestBy);
    PackString(who);
    return pvm_send(to, kRelayTag);
}

int SendRelayBye(int to) {
    Begin(RelayKind::Bye);
    return pvm_send(to, kRelayTag);
}

int SendRelayFlight(int to, const std::string& records) {
    Begin(RelayKind::Flight);
    PackInt(static_cast<int>(records.size()));
    // Packed as counted bytes, not as a string, since the records are binary and may hold zeros.
    pvm_pkbyte(const_cast<char*>(records.data()), static_cast<int>(records.size()), 1);
    return pvm_send(to, kRelayTag);
}

int SendRelaySeeds(int to, const std::vector<std::uint32_t>& seeds) {
    Begin(RelayKind::Seeds);
    PackInt(static_cast<int>(seeds.size()));
    for (const std::uint32_t seed : seeds) {
        unsigned s = seed;
        pvm_pkuint(&s, 1, 1);
    }
    return pvm_send(to, kRelayTag);
}

int SendRelayStop(int to) {
    Begin(RelayKind::Stop);
    return pvm_send(to, kRelayTag);
}

// Works on PVM's current receive buffer, so it must be called before another message is received.
// After a false return, message may be partly filled and should not be used.
bool TakeRelayMessage(RelayMessage& message) {
    int bytes = 0, tag = 0, source = 0;
    if (pvm_bufinfo(pvm_getrbuf(), &bytes, &tag, &source) < 0 || tag != kRelayTag) return false;
    int kind = 0;
    // The limits are the first and last kinds of the enum: one added after Flight is refused until
    // the upper limit moves too.
    if (!UnpackInt(kind) || kind < static_cast<int>(RelayKind::Line) ||
        kind > static_cast<int>(RelayKind::Flight))
        return false;
    // Cleared so that nothing from an earlier message remains in fields this kind does not set.
    message = RelayMessage{};
    message.kind = static_cast<RelayKind>(kind);
    switch (message.kind) {
        case RelayKind::Line: {
            int how = 0;
            if (!UnpackInt(how) || how < 0 || how > static_cast<int>(RelayLine::WarningOnly))
                return false;
            message.how = static_cast<RelayLine>(how);
            return UnpackString(message.text, bytes);
        }
        case RelayKind::BestBy:
            return UnpackString(message.text, bytes);
        case RelayKind::SeedsWanted:
            return UnpackInt(message.count) && message.count >= 0 && message.count <= bytes + 64;
        case RelayKind::Seeds: {
            int n = 0;
            // A packed uint takes 4 bytes, so a message of 40 bytes cannot hold more than 10
            // seeds; checking first keeps a false count from making resize claim a lot of memory.
            if (!UnpackInt(n) || n < 0 || n > bytes / 4) return false;
            message.seeds.resize(static_cast<size_t>(n));
            for (std::uint32_t& seed : message.seeds) {
                unsigned s = 0;
                if (pvm_upkuint(&s, 1, 1) < 0) return false;
                seed = s;
            }
            return true;
        }
        case RelayKind::Figures: {
            int n = 0;
            // A loose limit, as the five leading ints of a worker alone take 20 bytes. It keeps
            // the resize in proportion to the message; a list that ends too soon fails in the
            // loop.
            if (!UnpackLong(message.reports) || !UnpackLong(message.summaries) || !UnpackInt(n) ||
                n < 0 || n > bytes / 16)
                return false;
            message.workers.resize(static_cast<size_t>(n));
            for (WorkerRecord& w : message.workers) {
                int end = 0, lostBy = 0;
                unsigned seed = 0;
                double started = 0;
                // The order is that of SendRelayFigures, and || stops at the first field that
                // cannot be read.
                if (!UnpackInt(w.tid) || !UnpackInt(w.pid) || !UnpackInt(w.slot) ||
                    !UnpackInt(end) || !UnpackInt(lostBy) || pvm_upkuint(&seed, 1, 1) < 0 ||
                    !UnpackLong(w.reports) || !UnpackLong(w.malformed) || !UnpackOptional(w.best) ||
                    !UnpackOptional(w.processorShare) || !UnpackOptional(w.runQueueShare) ||
                    pvm_upkdouble(&started, 1, 1) < 0 || !UnpackOptional(w.endedAt))
                    return false;
                // Checked before the casts. Stopped and HostDeleted serve as the highest values,
                // so an end or cause numbered above them is refused.
                if (end < 0 || end > static_cast<int>(WorkerEnd::Stopped) || lostBy < 0 ||
                    lostBy > static_cast<int>(LostBy::HostDeleted))
                    return false;
                w.end = static_cast<WorkerEnd>(end);
                w.lostBy = static_cast<LostBy>(lostBy);
                w.seed = seed;
                w.startedAt = started;
            }
            return true;
        }
        case RelayKind::Flight: {
            int n = 0;
            if (!UnpackInt(n) || n < 0 || n > bytes) return false;
            message.text.resize(static_cast<size_t>(n));
            // With no bytes there is nothing to unpack, and an empty record counts as well formed.
            return n == 0 || pvm_upkbyte(&message.text[0], n, 1) >= 0;
        }
        // These consist of the kind alone, which has been read already.
        case RelayKind::Bye:
        case RelayKind::Stop:
            return true;
    }
    return false;
}

}  // namespace coordinator
