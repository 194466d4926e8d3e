#ifndef TAVPROTOCOL_H
#define TAVPROTOCOL_H

#include <QtGlobal>

// Bytes, limits and times of the instrument's serial protocol: the measurement text stream
// and the handshake and word transfer of memory blocks.
namespace tavProtocol {

// Port settings: 9600 8N1, no flow control.
constexpr int kDefaultBaud = 9600;

// Measurement text stream.
constexpr char kTokenSeparator = ' ';
constexpr int kRxBufMaxBytes = 4096; // bytes kept without a separator before they are dropped
constexpr uchar kDefaultSilenceTimeoutSec = 15;
constexpr int kMaxStreamChannel = 255;

// Handshake and transfer bytes.
constexpr uchar kAck = 0x0F;         // host after the address echo; both sides accept a word
constexpr uchar kAbort = 0xAA;       // host gives up a block write
constexpr uchar kNoRequest = 0xFF;   // request address meaning "no request"; never a real address
constexpr uchar kRecorderEnd = 0xFF; // first byte of the record that ends the recorder block
// Sent in place of missing bytes of a short word: 0xFF is no block address, so an instrument
// that has gone idle never takes it for the start of a new transfer.
constexpr char kFillerByte = char(0xFF);

// The instrument's answer that it is ready for a block or recorder transfer. The value is this
// system's choice (the instrument side uses the same four bytes); none of them can occur in the
// measurement text, which is plain ASCII.
constexpr uchar kReadyAnswer[4] = {0xA5, 0x5A, 0xC3, 0x3C};
// Sent after a single word has come back correctly, to make the instrument store it. The value
// is this system's choice, shared with the instrument side like the ready answer.
constexpr uchar kWordWriteConfirm[4] = {0xC3, 0x3C, 0xA5, 0x5A};

constexpr int kWordBytes = 4;
constexpr int kRecordBytes = 8;
constexpr int kAddressTries = 3;
constexpr int kReadyRereads = 20;
constexpr int kMaxWordFails = 10;

// Retries of a failed transfer: at most three; one in quick-retry mode uses up two of them.
constexpr int kMaxRetries = 3;
constexpr int kQuickRetryCost = 2;

// A rev.4 instrument answers the 8-byte identity read with a 24-byte block; its first word is
// 0F AA xx 09.
constexpr uchar kIdentityReadAddress = 0x33;
constexpr int kIdentityRequestBytes = 8;
constexpr int kRev4IdentityExtraBytes = 16;
constexpr uchar kRev4IdentityWord[kWordBytes] = {0x0F, 0xAA, 0x00, 0x09};
constexpr int kRev4IdentityFreeByte = 2; // the byte of that word that varies

// Times.
constexpr ushort kDefaultDelayInitMs = 2000;    // each wait of the handshakes
constexpr ushort kDefaultDelayQueueMs = 5000;   // base of the job delay
constexpr ushort kDefaultDelayAttemptMs = 3000; // base of the retry delay
constexpr int kDelayFixedMs = 400;              // added to every job and retry delay
constexpr int kDelayRandomMs = 500;             // random part: 0 to 499 ms
constexpr int kDataReadTimeoutMs = 500;         // one word, record or ready re-read
constexpr int kPollStepMs = 5;                  // longest single wait while polling
constexpr int kAckLooks = 50;                   // looks for a block read's acknowledgement
constexpr int kWritePauseMs = 50;               // pauses of the block write

// Progress of a transfer step whose extent is not known: shown as a busy bar.
constexpr int kProgressBusy = -1;

// Error codes of the transfers; the manager adds 100 for reads and 200 for writes.
constexpr ushort kErrAddressEcho = 10;
constexpr ushort kErrReadyAnswer = 20;
constexpr ushort kErrExchange = 30;
constexpr ushort kErrNotOpen = 40;

// Port error codes: 255 minus the port library's error number, and the worker's own checks.
constexpr ushort kPortErrorBase = 255;
constexpr ushort kErrNoPortName = 254;
constexpr ushort kErrOpenFailed = 252;

} // namespace tavProtocol

#endif // TAVPROTOCOL_H
