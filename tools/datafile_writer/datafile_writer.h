// Builds a data file from a readable JSON description.
//
// The description is one JSON object; every key is optional except where a chunk needs it:
//   "header":      GEN8 fields (bytecode_version, name, display_name, game_speed, room_order, ...)
//   "options":     OPTN ("layout" "new" or "old", option flags, "constants" [{name, value}])
//   "strings":     texts placed first in STRG, in order (their indexes are fixed)
//   "code":        CODE entries {name, bytecode (hex text or 32-bit words), locals, arguments, ...}
//   "functions":   FUNC records {name, occurrences [{code, at}]}
//   "variables":   VARI {instance_slots, global_slots, flags, list [{name, id, kind, occurrences}]}
//   "scripts":     SCPT records {name, code, constructor} or null
//   "global_init": GLOB code indexes; "game_end": TWEN code indexes
//   "features":    FEAT texts
//   "tags":        TAGS {version, tags, assets [{type, index, tags}]}
//   "languages":   LANG {entries [names], languages [{name, region, texts (one per entry)}]}; null
//                  names and texts are written as 0
//   "objects", "rooms", "timelines": OBJT, ROOM and TMLN records
//   "paths":       PATH records {name, kind, closed, precision, points [[x, y, speed]]}
//   "anim_curves": ACRV records {name, channels [{name, type, iterations, points}]}, each point
//                  [posx, value] or [posx, value, inHandleX, inHandleY, outHandleX, outHandleY]
//   "sequences":   SEQN records with tracks, keyframes and keys (chunks_sequences.cpp says their
//                  fields)
//   "sprites":     SPRT records (chunks_sprites.cpp says their fields); frames name "page_entries"
//   "sounds":      SOND records {name, kind (wave, streamed, compressed, decompress_on_load or a
//                  code), file, volume, group, file_index (default: the place in the list)}
//   "audio_groups": AGRP group names; "audio_files": AUDO entries {wave: {rate, channels, bits
//                  (8 or 16), frames and value, or samples (-1 .. 1)}}, {bytes: hex} or {file: path}
//   "fonts":       FONT records {name, face, size, bold, italic, first, charset, antialias, last,
//                  page_entry (a TPAG index), x_scale, y_scale, ascender_offset, ascender,
//                  sdf_spread, glyphs [{char, x, y, w, h, shift, offset, kerning [[prev, amount]]}]}
//                  or null; the header's bytecode_version picks the record layout (17+: newer)
//   "sdf_shader":  true: SHDR with the distance-field text shader "__kx_sdf_shader" (GLSL 330
//                  in the blobs' code slot), which SDF fonts draw with
//   "shaders":     SHDR records {name, type (default 2), attributes, vertex, pixel} or null; a
//                  stage is {source (GLSL 330), buffers [{name, slot, uniforms [{name, columns,
//                  rows, elements, int}]}], samplers [{name, register}], inputs [{semantic,
//                  index}]}; uniform offsets follow std140 in the order given; "vertex_error" or
//                  "pixel_error" (a text) writes that stage as compiler output with no partner;
//                  with "sdf_shader" the distance-field shader joins them as the last record
//   "backgrounds": BGND records with their tile layouts (chunks_background.cpp says their
//                  fields); page entries by TPAG index
//   "raw_chunks":  [{tag, hex}] written as given, before STRG
//   "chunk_order": the order of the chunks above (GEN8 first unless listed; STRG is always last)
//   "debug":       the debug companion file beside the data file (".kxdebug"): {entries [{code,
//                  source, positions [[bytecode offset, source position]]}], instances {count, hex}}
// A code, object, room, script or timeline may be named wherever its index is asked for.
// GEN8 and STRG are always written; any other chunk only when its key is present.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the file from description text; on failure returns false with a message that names
// the faulty value's place in the description.
bool DataFileWriter_Build(const std::string& description, std::vector<uint8_t>* out, std::string* error);

// An audio-group file ("audiogroup%d.dat") from {"audio_files": [...]}, entries as above.
bool DataFileWriter_BuildAudioGroup(const std::string& description, std::vector<uint8_t>* out, std::string* error);

// A ".kxs" vector sprite file from a vector description (chunks_vector.cpp says its fields).
bool DataFileWriter_BuildVector(const std::string& description, std::vector<uint8_t>* out, std::string* error);

// The debug companion file of the description's "debug" (empty when it has none).
bool DataFileWriter_BuildDebug(const std::string& description, std::vector<uint8_t>* out, std::string* error);

// Where the debug companion of a data file lies: its extension replaced by ".kxdebug".
std::string DataFileWriter_DebugPath(const std::string& dataPath);

// Reads the description file and writes the data file, and its debug companion (the output's
// name with ".kxdebug" for its extension) when the description has one.
bool DataFileWriter_BuildFile(const std::string& descriptionPath, const std::string& outputPath,
                              std::string* error);
