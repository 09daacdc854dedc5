// The messages of the virtual machine: what arrives, what a report or a probe's answer carries,
// and the replies.

#include <pvm3.h>
#include <sys/time.h>

#include <cmath>
#include <string>
#include <vector>

#include "exchange/wxPVM.h"
#include "vm/Probe.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

VirtualMachine::Message VirtualMachine::Receive(double seconds) {
    Message message;
    timeval wait{};
    if (seconds > 0) {
        wait.tv_sec = static_cast<time_t>(seconds);
        wait.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    }
    const int buffer = pvm_trecv(-1, -1, &wait);
    if (buffer == 0) return message;
    if (buffer < 0) {
        message.kind = Message::Kind::Failure;
        message.status = buffer;
        return message;
    }
    int bytes = 0;
    pvm_bufinfo(buffer, &bytes, &message.tag, &message.source);
    message.kind = ClassifyMessage(message.tag, message.source);
    if (message.kind == Message::Kind::Report) {
        messageBytes_ = bytes;
    } else if (message.kind == Message::Kind::ExitNotice ||
               message.kind == Message::Kind::HostDeleted) {
        pvm_upkint(&message.task, 1, 1);
    } else if (message.kind == Message::Kind::Output) {
        // The daemon forwards what a child printed: its task id, then a count; a positive count
        // is followed by that many bytes, zero and below mark the task's start and end.
        message.kind = Message::Kind::Output;
        int count = 0;
        pvm_upkint(&message.task, 1, 1);
        pvm_upkint(&count, 1, 1);
        if (count > 0 && count <= bytes) {
            message.text.resize(static_cast<size_t>(count));
            pvm_upkbyte(&message.text[0], count, 1);
        }
    }
    return message;
}

bool VirtualMachine::TakeProbe(ProbeAnswer& answer) {
    // pvm_upkstr writes the whole string, however long: no string can be longer than the
    // message, whose size is checked first.
    constexpr int kMostBytes = 1024;
    int bytes = 0, tag = 0, source = 0;
    if (pvm_bufinfo(pvm_getrbuf(), &bytes, &tag, &source) < 0 || bytes > kMostBytes) return false;
    int version = 0;
    char host[kMostBytes + 1] = {0};
    char digest[kMostBytes + 1] = {0};
    if (pvm_upkint(&version, 1, 1) < 0 || version != kProbeVersion) return false;
    if (pvm_upkint(&answer.processors, 1, 1) < 0) return false;
    if (pvm_upkstr(host) < 0) return false;
    if (pvm_upkint(&answer.worker, 1, 1) < 0 || pvm_upkint(&answer.instance, 1, 1) < 0)
        return false;
    if (pvm_upkstr(digest) < 0) return false;
    if (pvm_upkint(&answer.relay, 1, 1) < 0) answer.relay = kNotChecked;
    answer.hostName = host;
    answer.digest = digest;
    return true;
}

bool VirtualMachine::Pending() const { return pvm_probe(-1, -1) > 0; }

bool VirtualMachine::TakePayload(std::vector<char>& bytes, std::string& error) {
    int claimed = 0;
    if (pvm_upkint(&claimed, 1, 1) < 0) {
        error = "the message holds no length";
        return false;
    }
    if (claimed < 0 || claimed > messageBytes_ - 4) {
        error = "its length field says " + std::to_string(claimed) +
                " bytes, the message carries " +
                std::to_string(messageBytes_ > 4 ? messageBytes_ - 4 : 0);
        return false;
    }
    bytes.resize(static_cast<size_t>(claimed));
    if (claimed > 0 && pvm_upkbyte(bytes.data(), claimed, 1) < 0) {
        error = "its bytes cannot be unpacked";
        return false;
    }
    return true;
}

int VirtualMachine::Reply(int tid, std::vector<char>& payload) {
    return wxPVM::Send(payload.data(), static_cast<int>(payload.size()), tid, kReportTag);
}

}  // namespace coordinator
