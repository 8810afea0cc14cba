// The compressor each mode installs in the ENet host: whatever it squeezes
// into fewer bytes (ENet sends nothing else compressed), the other side's
// decompressor gives back byte for byte, at its length.
#include "modules/enet/networked_multiplayer_enet.h"

#include "modules/enet/register_types.h"
#include "tests/modules/enet/enet_event_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ENetCompressor, DatagramsOfEverySizeComeBackWhole) {
	register_enet_types();
	const NetworkedMultiplayerENet::CompressionMode modes[] = {
		NetworkedMultiplayerENet::COMPRESS_RANGE_CODER,
		NetworkedMultiplayerENet::COMPRESS_FASTLZ,
		NetworkedMultiplayerENet::COMPRESS_ZLIB,
		NetworkedMultiplayerENet::COMPRESS_ZSTD,
	};
	// Short ones too: an acknowledgement alone is 8 bytes, below FastLZ's
	// smallest block.
	const size_t sizes[] = { 1, 3, 8, 15, 16, 17, 100, 1400 };
	for (NetworkedMultiplayerENet::CompressionMode mode : modes) {
		Ref<NetworkedMultiplayerENet> peer;
		peer.instance();
		ASSERT_EQ(peer->set_bind_ip(IPAddress("127.0.0.1")), OK);
		peer->set_compression_mode(mode);
		ASSERT_EQ(peer->create_server(0, 1), OK);
		ENetCompressor &c = ENetEventAccess::host(*peer.ptr())->compressor;
		ASSERT_NE(c.compress, nullptr);
		int squeezed = 0;
		for (size_t size : sizes) {
			SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(size) + " bytes");
			// Repetitive, so every codec finds something to squeeze.
			std::vector<uint8_t> datagram(size, 0);
			for (size_t i = 0; i < size; i += 5) {
				datagram[i] = (uint8_t)(i / 5 % 3);
			}
			ENetBuffer buffer;
			buffer.data = datagram.data();
			buffer.dataLength = size;
			uint8_t packed[ENET_PROTOCOL_MAXIMUM_MTU];
			size_t n = c.compress(c.context, &buffer, 1, size, packed, sizeof(packed));
			if (n == 0 || n >= size) {
				continue; // ENet sends it as it is
			}
			squeezed++;
			uint8_t back[ENET_PROTOCOL_MAXIMUM_MTU];
			memset(back, 0xAA, sizeof(back));
			ASSERT_EQ(c.decompress(c.context, packed, n, back, sizeof(back)), size);
			EXPECT_EQ(memcmp(back, datagram.data(), size), 0);
		}
		EXPECT_GT(squeezed, 0);
		peer->close_connection(0);
	}
}

} // namespace
