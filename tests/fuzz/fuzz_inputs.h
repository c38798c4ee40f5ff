#pragma once
// The inputs the game and its room server take from outside, each run from one buffer of
// arbitrary bytes: by the libFuzzer targets, and by the replay of the seed
// corpora and of every input that ever found a fault.
#include <cstddef>
#include <cstdint>

// A script, as --script reads it. Traps when a parsed script breaks its promises.
void RunScriptInput(const uint8_t* data, size_t size);

// Start-up and one duel on the five loaded data files taken from the input:
//   bytes 0..9   the five files' lengths, 16-bit little-endian
//   byte 10      the battlefield, counted from 0 (taken modulo 50)
//   then         the five files back to back, each cut where the input ends
//   then         the duel's keys, a byte each: one of 16 keys (low nibble) goes
//                down or, when held, up, 0..15 frames after the last (high nibble)
void RunStartupInput(const uint8_t* data, size_t size);
constexpr size_t kStartupHeaderBytes = 11;

// The input as the title music module, started on a sound device and played a while.
void RunModuleInput(const uint8_t* data, size_t size);

// The input as one message from the other side of an online game. Traps when a
// message that reads does not write back as the same bytes.
void RunMessageInput(const uint8_t* data, size_t size);

// The input as a replay file without its last 8 bytes, the checksum, which is added here so that
// every input reaches the reader past it. Traps when a replay that reads does not read the same
// once written again.
void RunReplayInput(const uint8_t* data, size_t size);

// The input as a conversation with the room server's logic: a step a record of
//   byte 0   bits 0-1 which of four senders (two addresses, two ports each), bit 2 over a
//            WebSocket, bit 3 the sender's cookie written over bytes 4..11, bit 4 the token it
//            was last given written there (in a Join: the last room code handed out, over its
//            code), bits 5-7 seconds passing before it (each a tick)
//   byte 1   the message's length, then that many bytes (cut where the input ends)
// Traps when a sender no cookie was sent to gets more bytes back than it sent, or when the
// rooms and players go past their bounds.
void RunRoomInput(const uint8_t* data, size_t size);
