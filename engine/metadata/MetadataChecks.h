// What makes a metadata block whole enough to keep: each check looks inside a
// marker's payload only as far as the payload goes, and answers 0 for a block
// to keep or the MetadataDropReason for one to drop.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The identifiers that open each kind's marker payload.
extern const char exifIdentifier[6];           // "Exif\0\0"
extern const char xmpIdentifier[29];           // "http://ns.adobe.com/xap/1.0/\0"
extern const char xmpExtensionIdentifier[35];  // "http://ns.adobe.com/xmp/extension/\0"
extern const char iptcIdentifier[14];          // "Photoshop 3.0\0"
extern const char iccIdentifier[12];           // "ICC_PROFILE\0"

bool startsWith(const uint8_t* bytes, size_t length, const char* identifier, size_t size);

// A TIFF header after the identifier, and a first directory whose entries lie
// inside the block.
uint8_t checkExif(const uint8_t* payload, size_t length);
// The GUID, the full length and the offset, and a chunk that stays inside
// the full length it claims.
uint8_t checkXmpExtension(const uint8_t* payload, size_t length);
// Photoshop image resources ("8BIM" blocks) that each end inside the block.
uint8_t checkIptc(const uint8_t* payload, size_t length);
// A profile header whose size field is not more than the profile holds and
// whose signature is "acsp".
uint8_t checkIccProfile(const uint8_t* profile, size_t length);
// The bytes of a checked profile to keep: all when its header states them
// all; when it states fewer, that many if its tag table and every tag lie
// inside them (the bytes past them are junk), else 0: the profile is damaged.
size_t iccStatedBytes(const uint8_t* profile, size_t length);
