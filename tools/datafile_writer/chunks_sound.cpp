// Sound chunks: SOND sound records, AUDO audio files (given as bytes, read from a file such as
// an Ogg Vorbis one, or made as PCM WAVE images), AGRP audio-group names, and the audio-group
// files that hold the AUDO entries of one group.
#include <cmath>
#include <fstream>
#include <iterator>

#include "tools/datafile_writer/datafile_writer.h"

#include "tools/datafile_writer/writer_context.h"

namespace {

constexpr const char* kKindNames[] = {"wave", "streamed", "compressed", "decompress_on_load"};
constexpr int32_t kKindCodes[] = {101, 100, 102, 103};

int32_t KindCode(const JsonValue& v) {
  if (v.IsNull()) return 101;
  if (v.IsString()) {
    const std::string s = v.AsString();
    for (size_t i = 0; i < 4; ++i)
      if (s == kKindNames[i]) return kKindCodes[i];
    v.Fail("unknown sound kind \"" + s + "\"");
  }
  return v.AsInt32();
}

// A RIFF WAVE file of PCM samples: "samples" in order, else "frames" frames of "value".
std::vector<uint8_t> WaveImage(const JsonValue& w) {
  w.RequireObject({"rate", "channels", "bits", "frames", "value", "samples"});
  const uint32_t rate = w.U32("rate", 48000);
  const uint32_t channels = w.U32("channels", 1);
  const uint32_t bits = w.U32("bits", 16);
  if (bits != 8 && bits != 16) w.Member("bits").Fail("expected 8 or 16");
  if (channels == 0 || channels > 8) w.Member("channels").Fail("expected 1 to 8");
  std::vector<double> samples;
  for (const JsonValue& s : w.Array("samples")) samples.push_back(s.AsNumber());
  if (samples.empty()) samples.assign(static_cast<size_t>(w.U32("frames", 0)) * channels, w.Number("value", 0.0));
  ByteWriter data;
  for (double s : samples) {
    const double clamped = s < -1.0 ? -1.0 : s > 1.0 ? 1.0 : s;  // samples run -1 .. 1
    if (bits == 8)
      data.U8(static_cast<uint8_t>(std::lround(clamped * 127.0) + 128));
    else
      data.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767.0))));
  }
  const std::vector<uint8_t>& bytes = data.Bytes();
  ByteWriter out;
  out.Raw("RIFF", 4);
  out.U32(static_cast<uint32_t>(36 + bytes.size() + (bytes.size() & 1)));
  out.Raw("WAVE", 4);
  out.Raw("fmt ", 4);
  out.U32(16);
  out.U16(1);
  out.U16(static_cast<uint16_t>(channels));
  out.U32(rate);
  out.U32(rate * channels * bits / 8);
  out.U16(static_cast<uint16_t>(channels * bits / 8));
  out.U16(static_cast<uint16_t>(bits));
  out.Raw("data", 4);
  out.U32(static_cast<uint32_t>(bytes.size()));
  out.Raw(bytes.data(), bytes.size());
  if (bytes.size() & 1) out.U8(0);
  return out.Take();
}

}  // namespace

// Sounds: {name, kind (wave, streamed, compressed, decompress_on_load or a code), file,
// volume, group, file_index (default: the sound's place in the list)}.
void Chunk_SOND(WriterContext& ctx, const JsonValue& sounds) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, sounds.AsArray(), [&](const JsonValue& s, size_t i) {
    s.RequireObject({"name", "kind", "file", "volume", "group", "file_index"});
    ctx.StringRefOrZero(s.Member("name"));
    out.I32(KindCode(s.Member("kind")));
    out.U32(0);
    ctx.StringRefOrZero(s.Member("file"));
    out.U32(0);
    out.F32(static_cast<float>(s.Number("volume", 1.0)));
    out.U32(0);
    out.I32(s.Int32("group", 0));
    out.I32(s.Int32("file_index", static_cast<int32_t>(i)));
  });
}

std::vector<uint8_t> FileBytes(const JsonValue& v) {
  const std::string path = v.AsString();
  std::ifstream in(path, std::ios::binary);
  if (!in) v.Fail("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Audio files: {wave: {...}}, {bytes: hex} or {file: path}; each entry is its size word and
// its bytes.
void Chunk_AUDO(WriterContext& ctx, const JsonValue& files) {
  ByteWriter& out = ctx.out;
  std::vector<JsonValue> items = files.AsArray();
  out.U32(static_cast<uint32_t>(items.size()));
  const size_t table = out.Position();
  out.Zeros(4 * items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const JsonValue& f = items[i];
    if (f.IsNull()) continue;
    f.RequireObject({"wave", "bytes", "file"});
    const std::vector<uint8_t> bytes = f.Has("wave")   ? WaveImage(f.Member("wave"))
                                       : f.Has("file") ? FileBytes(f.Member("file"))
                                                       : ReadBytes(f.Member("bytes"));
    while (out.Position() % 4) out.U8(0);
    out.PatchU32(table + 4 * i, static_cast<uint32_t>(out.Position()));
    out.U32(static_cast<uint32_t>(bytes.size()));
    out.Raw(bytes.data(), bytes.size());
  }
}

// Audio groups: their names, in group order.
void Chunk_AGRP(WriterContext& ctx, const JsonValue& groups) {
  WritePointerList(ctx, groups.AsArray(), [&](const JsonValue& g, size_t) { ctx.StringRefOrZero(g); });
}

// An audio-group file: "FORM", its size, then one AUDO chunk whose offsets count from the
// start of the file.
bool DataFileWriter_BuildAudioGroup(const std::string& description, std::vector<uint8_t>* out, std::string* error) {
  try {
    JsonDocument doc(description);
    WriterContext ctx;
    ctx.out.Raw("FORM", 4);
    const size_t formSize = ctx.out.Placeholder();
    ctx.out.Raw("AUDO", 4);
    const size_t chunkSize = ctx.out.Placeholder();
    doc.Root().RequireObject({"audio_files"});
    Chunk_AUDO(ctx, doc.Root().Member("audio_files"));
    ctx.out.PatchU32(chunkSize, static_cast<uint32_t>(ctx.out.Position() - chunkSize - 4));
    ctx.out.PatchU32(formSize, static_cast<uint32_t>(ctx.out.Position() - 8));
    *out = ctx.out.Take();
    return true;
  } catch (const DescriptionError& e) {
    *error = e.what();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}
