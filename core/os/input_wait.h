// InputWait: the sockets whose input may end the frame loop's sleep early.
// A network peer adds its socket while it is active; the platform then
// sleeps until the usual end of the sleep or until one of them has input,
// whichever comes first (OS::delay_usec_for_input), so a packet is handled
// in the next frame at once instead of after the whole sleep.
//
// A socket wakes the loop once, then takes no part in the wait until its
// owner has read it again: input that nobody reads never turns the sleep
// into a spin. Main thread only, like the peers that add themselves.
#pragma once

#include "core/typedefs.h"

class InputWait {
public:
	struct Source {
		int fd = -1;
		// Set by the wait when the socket had input; its owner clears it
		// once it has read the socket.
		bool woke = false;
		Source *next = nullptr;

		// Called on every source right before the loop sleeps: what a
		// source still holds for sending (acknowledgements, say) leaves
		// now instead of after the sleep.
		virtual void before_wait() {}
		virtual ~Source() = default;
	};

	static void add(Source *p_source) {
		remove(p_source);
		p_source->next = sources;
		sources = p_source;
	}

	static void remove(Source *p_source) {
		for (Source **s = &sources; *s; s = &(*s)->next) {
			if (*s == p_source) {
				*s = p_source->next;
				p_source->next = nullptr;
				return;
			}
		}
	}

	static Source *first() { return sources; }

private:
	static inline Source *sources = nullptr;
};
