#pragma once

#include <string>

// Opaque: the forms that hide a text's content. All texts are 8-bit byte strings.
//
// The keyed form is Twofish in CBC mode under the SHA-1 digest of a key text
// (20 bytes, which Twofish pads with zeros to a 192-bit key). Z, the encryption
// of sixteen zero bytes, is both the initial vector and the key stream of a last
// partial block, whose first byte stays in clear. Every form keeps the length, so
// the hexadecimal form is twice as long as the text. The server, the configurator
// and the media client must produce the same bytes: this is a wire format.

// SHA-1 digest of the key text: 20 bytes.
std::string OPAQUE_HashString(const std::string& key);

// Keyed form and its inverse. No integrity check: a wrong key gives wrong bytes.
std::string OPAQUE_encode(const std::string& key, const std::string& data);
std::string OPAQUE_decode(const std::string& key, const std::string& data);

// Keyed form in Base64. Raise foundation::Error("CRITICAL ERROR: password
// mechanism not ready") before OPAQUE_InitTF, even for an empty text; the decoder
// also raises B64Decode's error.
std::string OPAQUE_encodeB64(const std::string& key, const std::string& data);
std::string OPAQUE_decodeB64(const std::string& key, const std::string& text);

// Lower-case hexadecimal. The decoder rejects nothing: it ignores case and an odd
// last character, and reads a character that is not a digit as -1 (the byte is
// then taken modulo 256).
std::string OPAQUE_encodeHex(const std::string& bytes);
std::string OPAQUE_decodeHex(const std::string& text);

// The deployment values shared with the server, the configurator and the media
// client: the registry values "MessageKey" (the message key enciphered under the
// passphrase, in Base64) and "TalkPassphrase" of [SOFTWARE\Quorvane], else the
// development values. Read anew on each call; raises B64Decode's error for a
// stored key of the wrong length.
struct OpaqueKeys {
  std::string TalkPassphrase;  // key of the keyed Base64 form (settings passwords)
  std::string MessageKey;      // key of the keyed hexadecimal form (protocol frames)
};
OpaqueKeys OPAQUE_DeploymentKeys();

// The passphrase in force: the registry's, else the development one.
std::string OPAQUE_CreateTalkPWD();

// Sets the module's keys from OPAQUE_DeploymentKeys and derives each key's
// schedule once, for every later call of the _TF forms from any thread. Runs at
// start-up before the keyed forms are used; a later call replaces the keys, and
// a call under way finishes with the ones it began with.
void OPAQUE_InitTF();

// Keyed Base64 form under the passphrase (settings passwords).
std::string OPAQUE_encodeB64_TF(const std::string& text);
std::string OPAQUE_decodeB64_TF(const std::string& text);

// Keyed hexadecimal form under the message key (protocol frames, chat file names).
// No readiness check: before OPAQUE_InitTF the message key is empty.
std::string OPAQUE_encodeKOVE_TF(const std::string& text);
std::string OPAQUE_decodeKOVE_TF(const std::string& text);

// Keyless form for command lines: nibble exchange, XOR 3, bit exchange, chained
// XOR, then hexadecimal. The decoder accepts upper-case digits. Neither raises.
std::string OPAQUE_ZencEncode(const std::string& text);
std::string OPAQUE_ZencDecode(const std::string& text);

// Its four steps. The first three are their own inverses.
std::string OPAQUE_ZencNibbleExcEncode(const std::string& text);
std::string OPAQUE_ZencNibbleExcDecode(const std::string& text);
std::string OPAQUE_ZencXOREncode(const std::string& text);
std::string OPAQUE_ZencXORDecode(const std::string& text);
std::string OPAQUE_ZencBitExcEncode(const std::string& text);
std::string OPAQUE_ZencBitExcDecode(const std::string& text);
std::string OPAQUE_ZencTeskChainEncode(const std::string& text);
std::string OPAQUE_ZencTeskChainDecode(const std::string& text);
