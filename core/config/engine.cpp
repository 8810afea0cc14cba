#include "core/config/engine.h"

#include "core/error/error_macros.h"

Engine *Engine::singleton = nullptr;

void Engine::set_iterations_per_second(int p_ips) {
	FAIL_COND(p_ips <= 0); // The report names the check itself.
	ips = p_ips;
}

void Engine::set_physics_jitter_fix(float p_threshold) {
	physics_jitter_fix = p_threshold < 0 ? 0 : p_threshold;
}

void Engine::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

void Engine::remove_singleton(const StringName &p_name) {
	singleton_ptrs.erase(p_name);
	for (List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			singletons.erase(E);
			return;
		}
	}
}

void Engine::get_singletons(List<Singleton> *p_singletons) {
	for (List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		p_singletons->push_back(E->get());
	}
}

bool Engine::has_singleton(const String &p_name) const {
	return singleton_ptrs.has(p_name);
}

Object *Engine::get_singleton_object(const String &p_name) const {
	const Map<StringName, Object *>::Element *E = singleton_ptrs.find(p_name);
	FAIL_COND_V(!E, __null);
	return E->get();
}

Engine::Engine() {
	singleton = this;
}

Engine::~Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
