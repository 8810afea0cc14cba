// The wrapper's lifecycle, its sync window and its handle pools.
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <unistd.h>

Physics2DServerWrapMT::Physics2DServerWrapMT(bool p_create_thread, int p_pool_prealloc) {
	// Made after the wrapper's own base, so the wrapper stays the singleton.
	server = znew(Physics2DServerSW);
	server->set_using_threads(p_create_thread);
	create_thread = p_create_thread;
	pool_prealloc = MAX(p_pool_prealloc, 0);
	creator = Thread::get_caller_id();
	// Until a server thread runs (and after it is gone) the creator owns it.
	direct_thread.store(creator);
	RID (SW::*creates[POOL_MAX])() = { &SW::line_shape_create, &SW::ray_shape_create, &SW::segment_shape_create, &SW::circle_shape_create,
		&SW::rectangle_shape_create, &SW::capsule_shape_create, &SW::convex_polygon_shape_create, &SW::concave_polygon_shape_create,
		&SW::space_create, &SW::area_create, &SW::body_create };
	for (int i = 0; i < POOL_MAX; i++) {
		pools[i].create = creates[i];
	}
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	finish();
	zdelete(server);
}

void Physics2DServerWrapMT::_thread_loop(void *p_self) {
	Physics2DServerWrapMT *self = (Physics2DServerWrapMT *)p_self;
	self->server->init();
	self->_fill_pools();
	self->thread_ready.store(true, std::memory_order_release);
	while (!self->exit_requested) {
		self->queue.wait_and_flush_one();
	}
}

void Physics2DServerWrapMT::_park() {
	queue.push([this]() {
		parked.post();
		resume.wait();
	});
	parked.wait();
	direct_thread.store(Thread::get_caller_id());
}

void Physics2DServerWrapMT::_unpark() {
	direct_thread.store(0);
	resume.post();
}

RID Physics2DServerWrapMT::_create(PoolKind p_kind) {
	Pool &pool = pools[p_kind];
	if (_direct()) {
		return (server->*pool.create)();
	}
	BinaryMutexLock lock(pool.mutex);
	if (pool.ids.empty()) {
		// Refilled in one round trip, so most creations never wait.
		int count = MAX(pool_prealloc, 1);
		queue.push_and_sync([&]() {
			for (int i = 0; i < count; i++) {
				pool.ids.push_back((server->*pool.create)());
			}
		});
	}
	RID rid = pool.ids.front();
	pool.ids.pop_front();
	return rid;
}

void Physics2DServerWrapMT::_fill_pools() {
	for (Pool &pool : pools) {
		BinaryMutexLock lock(pool.mutex);
		while ((int)pool.ids.size() < pool_prealloc) {
			pool.ids.push_back((server->*pool.create)());
		}
	}
}

void Physics2DServerWrapMT::_free_pools() {
	for (Pool &pool : pools) {
		BinaryMutexLock lock(pool.mutex);
		for (const RID &rid : pool.ids) {
			server->free(rid);
		}
		pool.ids.clear();
	}
}

void Physics2DServerWrapMT::init() {
	if (!create_thread || thread_running) {
		_call(&SW::init);
		if (_direct()) {
			_fill_pools();
		}
		return;
	}
	FAIL_COND_MSG(!_direct(), "The 2D physics server's thread is started by the thread that made the server.");
	thread_ready.store(false);
	exit_requested = false;
	thread.start(&Physics2DServerWrapMT::_thread_loop, this, Thread::Settings(), "physics_2d");
	FAIL_COND_MSG(!thread.is_started(), "The 2D physics server runs on the main thread: its thread could not start.");
	thread_running = true;
	while (!thread_ready.load(std::memory_order_acquire)) {
		usleep(1000);
	}
	direct_thread.store(0);
}

void Physics2DServerWrapMT::step(real_t p_step) {
	if (thread_running && _direct()) {
		// A step closes a sync window its caller left open.
		server->end_sync();
		_unpark();
	}
	if (_direct()) {
		if (!thread_running) {
			queue.flush_all(); // Other threads' calls since the last step.
		}
		server->step(p_step);
		return;
	}
	queue.push([s = server, p_step]() { s->step(p_step); });
}

void Physics2DServerWrapMT::sync() {
	// Waits for the step queued last frame and everything queued since, then
	// keeps the server thread still until end_sync().
	if (thread_running && !_direct()) {
		_park();
	}
	_call(&SW::sync);
}

void Physics2DServerWrapMT::flush_queries() {
	// Callbacks run on the calling thread; with a server thread it is kept
	// still for the flush when the caller has no sync window open.
	bool window = thread_running && !_direct();
	if (window) {
		_park();
	}
	_call(&SW::flush_queries);
	if (window) {
		_unpark();
	}
}

void Physics2DServerWrapMT::end_sync() {
	_call(&SW::end_sync);
	if (thread_running && _direct()) {
		_unpark();
	}
}

void Physics2DServerWrapMT::finish() {
	FAIL_COND_MSG(Thread::get_caller_id() != creator, "The 2D physics server is finished by the thread that made it.");
	if (!thread_running) {
		if (_direct()) {
			queue.flush_all();
		}
		_free_pools();
		server->finish();
		return;
	}
	if (_direct()) {
		server->end_sync();
		_unpark();
	}
	queue.push([this]() {
		_free_pools();
		server->finish();
		exit_requested = true;
	});
	thread.wait_to_finish();
	thread_running = false;
	direct_thread.store(creator);
	queue.flush_all(); // Calls other threads queued after the last one.
}
