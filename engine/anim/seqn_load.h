// The SEQN chunk and the sequence record reader shared with sprites that embed a sequence.
// Every count, offset and size is checked before it is read: a record that does not fit is
// refused whole (nothing of it is built), and a track whose type name is unknown ends the
// reading of its sequence, keeping what was read before it.
#pragma once
#include <cstddef>
#include <cstdint>

class CSequence;

// Reads the SEQN payload (payload, size bytes, inside the image base..base+baseSize; offsets in
// it count from base). Each record offset i gets a sequence in table slot order, index i, even
// when its record is refused (it stays empty). False when any record was refused.
bool SEQN_Load(const uint8_t* payload, size_t size, const uint8_t* base, size_t baseSize);

// Fills a fresh sequence from the record at offset `at`; the record must end by `limit` (an
// offset in the image, at most baseSize); strings may lie anywhere in the image. False with
// the sequence untouched when the record does not fit.
bool Sequence_ReadRecord(CSequence* sequence, const uint8_t* base, size_t baseSize, size_t at, size_t limit);

// A sprite's embedded sequence: a word that is not read, then one sequence record.
bool Sequence_ReadEmbedded(CSequence* sequence, const uint8_t* base, size_t baseSize, size_t at, size_t limit);

// How deep sub-tracks may nest before a record is refused.
constexpr int32_t kSequenceMaxTrackDepth = 64;
