// Object's signals: the per-signal slot tables, emission, connecting and
// disconnecting, and the script-facing forms of all of these. The invariants
// (connections kept at both ends, targets resolved by id during emission)
// are described in object.h.
#include "core/object/object.h"

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/script_language.h"

#include <alloca.h>

// Orders by source, signal, target and method. Flags and binds are left out, so two connections
// that differ only there count as equal. Source and target compare by address, so the order can
// change from run to run.
bool Object::Connection::operator<(const Connection &p_conn) const {
	if (source != p_conn.source) {
		return source < p_conn.source;
	}
	if (signal != p_conn.signal) {
		return signal < p_conn.signal;
	}
	if (target != p_conn.target) {
		return target < p_conn.target;
	}
	return method < p_conn.method;
}

// The script-facing connection lists push their entries through this conversion, so these keys are
// what a script reads.
Object::Connection::operator Variant() const {
	Dictionary d;
	d["source"] = Variant((const Object *)source);
	d["signal"] = signal;
	d["target"] = Variant((const Object *)target);
	d["method"] = method;
	d["flags"] = (int64_t)flags;
	d["binds"] = Variant(binds);
	return d;
}

// Drops the copy of a connection from a target's incoming list, releasing
// the list's storage once it is empty.
static void remove_incoming(List<Object::Connection> &p_list, List<Object::Connection>::Element *p_element) {
	p_list.erase(p_element);
	if (p_list.empty()) {
		p_list.clear();
	}
}

// Undoes every connection at both ends, for a dying object: its own slots
// (dropped from their targets' incoming lists), then the connections that
// target it (through their sources).
void Object::_disconnect_all() {
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		const SignalData *s = signal_map.getptr(*S);
		const VMap<SignalData::Target, SignalData::Slot>::Pair *slots = s->slot_map.get_array();
		for (int i = 0; i < s->slot_map.size(); i++) {
			// The target pointer can be followed here because a target that dies first takes its
			// connections out of this table, through the second loop of its own _disconnect_all.
			remove_incoming(slots[i].value.conn.target->connections, slots[i].value.cE);
		}
	}
	signal_map.clear();

	while (connections.size()) {
		List<Connection>::Element *front = connections.front();
		// A copy, because _disconnect erases the list element and still reads the signal name,
		// passed by reference, after that.
		Connection c = front->get();
		// Forced, so a reference count cannot keep a connection to a dying object. The call
		// normally erases the front element through the slot's cE, which is what shortens the list
		// each round.
		c.source->_disconnect(c.signal, c.target, c.method, true);
		if (connections.front() == front) {
			// The source no longer knew the connection; drop our copy anyway.
			remove_incoming(connections, front);
		}
	}
}

void Object::add_user_signal(const MethodInfo &p_signal) {
	FAIL_COND_MSG(p_signal.name.is_empty(), "Signal name cannot be empty.");
	FAIL_COND_MSG(ClassDB::has_signal(get_class_name(), p_signal.name), "User signal's name conflicts with a signal of the class.");
	// Matches any table entry, including one that connect made for a script signal.
	FAIL_COND_MSG(signal_map.has(p_signal.name), "Trying to add an already existing signal.");
	// Creates the entry with no slots. Its non-empty user.name is what marks it as a user signal
	// for has_user_signal and get_signal_list.
	signal_map[p_signal.name].user = p_signal;
}

bool Object::has_user_signal(const StringName &p_name) const {
	const SignalData *s = signal_map.getptr(p_name);
	return s && !s->user.name.is_empty();
}

bool Object::has_signal(const StringName &p_name) const {
	return has_script_signal(p_name) || ClassDB::has_signal(get_class_name(), p_name) || has_user_signal(p_name);
}

Error Object::emit_signal(const StringName &p_name, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	return emit_signal(p_name, argptrs, zv_args_count_until_nil(argptrs));
}

// One slot of an emission: the emission's arguments plus the connection's
// binds (in p_bind_args, which has room for them), called now or queued as a
// deferred call. A failed call is reported and gives ERR_METHOD_NOT_FOUND.
Error Object::_call_slot(const StringName &p_name, Object *target, const Connection &c, const Variant **p_args, int p_argcount, const Variant **p_bind_args) {
	// Taken before the call, since target may be a dangling pointer once the handler has run.
	const ObjectID target_id = target->get_instance_id();
	const Variant **args = p_args;
	int argc = p_argcount;
	// Only the tail of p_bind_args is written; the caller has already put the emission's arguments
	// in front. With 2 arguments and 3 binds, the binds go to indexes 2 to 4 and argc is 5.
	// Without binds, the caller's own array is passed on unchanged.
	if (c.binds.size()) {
		argc = p_argcount + c.binds.size();
		args = p_bind_args;
		for (int j = 0; j < c.binds.size(); j++) {
			args[p_argcount + j] = &c.binds.ptr()[j];
		}
	}

	// Queued by id, not by pointer, as the target may be gone when the queue runs. The emission
	// gets OK in any case, even if there is no queue, so a deferred failure never shows in
	// emit_signal's result.
	if (c.flags & CONNECT_DEFERRED) {
		MessageQueue *mq = MessageQueue::get_singleton();
		if (mq) {
			(void)mq->push_call(target_id, c.method, args, argc, true);
		} else {
			PRINT_ERR("Deferred connection of signal '" + String(p_name) + "' dropped: there is no deferred call queue.");
		}
		return OK;
	}

	Variant::CallError ce;
	// Above zero while a handler runs, so an emission of this object nested in that handler does
	// not delete the object at its end; the outer emission does.
	_emitting++;
	target->call(c.method, args, argc, ce);
	_emitting--;
	if (ce.error == Variant::CallError::CALL_OK) {
		return OK;
	}
	// The handler may have freed its own object.
	target = ObjectDB::get_instance(target_id);
	// A missing method passes as success when the target is still alive and its class is not
	// registered in ClassDB. If the target has been freed, the error is reported.
	bool ignored = ce.error == Variant::CallError::CALL_ERROR_INVALID_METHOD && target && !ClassDB::class_exists(target->get_class_name());
	if (ignored) {
		return OK;
	}
	PRINT_ERR("Error calling method from signal '" + String(p_name) + "': " + Variant::get_call_error_text(target, c.method, args, argc, ce) + ".");
	return ERR_METHOD_NOT_FOUND;
}

// After an emission: the one-shot connections it ran, unless a handler
// already removed them or their target is gone.
void Object::_disconnect_oneshots(const StringName &p_name, const Vector<SignalData::Target> &p_oneshots) {
	for (int i = 0; i < p_oneshots.size(); i++) {
		Object *target = ObjectDB::get_instance(p_oneshots[i]._id);
		if (!target) {
			continue;
		}
		// Looked up anew each round, because the _disconnect of an earlier round may have erased
		// the whole entry. The has check avoids the error _disconnect reports for an unknown
		// connection.
		const SignalData *sd = signal_map.getptr(p_name);
		if (sd && sd->slot_map.has(p_oneshots[i])) {
			_disconnect(p_name, target, p_oneshots[i].method, false);
		}
	}
}

Error Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
	if (_block_signals) {
		return ERR_CANT_ACQUIRE_RESOURCE;
	}
	// A class signal has an entry only while something is connected, so emitting it with no
	// connections gives ERR_UNAVAILABLE, the same as an undeclared name. A user signal without
	// connections has its entry and gives OK.
	const SignalData *s = signal_map.getptr(p_name);
	if (!s) {
		return ERR_UNAVAILABLE;
	}

	// A shared copy: handlers that connect or disconnect change the table,
	// not the list this emission walks. The table entry itself may even be
	// erased meanwhile, so s is not used past this line.
	const VMap<SignalData::Target, SignalData::Slot> slot_map = s->slot_map;
	const int slot_count = slot_map.size();
	const VMap<SignalData::Target, SignalData::Slot>::Pair *slots = slot_map.get_array();

	// One argument list for every slot, sized for the longest binds.
	int max_binds = 0;
	// The copied slots also own the binds that the argument list will point to, so these stay
	// alive even if a handler disconnects its slot.
	for (int i = 0; i < slot_count; i++) {
		max_binds = MAX(max_binds, slots[i].value.conn.binds.size());
	}
	const Variant **bind_args = nullptr;
	bool bind_args_on_heap = false;
	if (max_binds) {
		size_t bytes = sizeof(Variant *) * (size_t)(p_argcount + max_binds);
		// Small lists live on the stack until this function returns. With 8-byte pointers, 128
		// entries take 1024 bytes and stay there, while 129 take 1032 and go to the heap, to be
		// freed after the loop.
		bind_args_on_heap = bytes > 1024;
		bind_args = (const Variant **)(bind_args_on_heap ? Memory::alloc_static(bytes) : alloca(bytes));
		if (!bind_args) {
			PRINT_ERR("Out of memory building the arguments of signal '" + String(p_name) + "'.");
			return ERR_OUT_OF_MEMORY;
		}
		// Filled once for all slots, since _call_slot writes only from index p_argcount on.
		for (int j = 0; j < p_argcount; j++) {
			bind_args[j] = p_args[j];
		}
	}

	Vector<SignalData::Target> oneshots;
	Error err = OK;
	for (int i = 0; i < slot_count; i++) {
		// Resolved by id, because conn.target in the copied slots may point to an object that an
		// earlier handler freed.
		Object *target = ObjectDB::get_instance(slots[i].key._id);
		if (!target) {
			continue; // Freed meanwhile.
		}
		const Connection &c = slots[i].value.conn;
		// A failing slot does not stop the others; the error is only remembered for the return
		// value.
		if (_call_slot(p_name, target, c, p_args, p_argcount, bind_args) != OK) {
			err = ERR_METHOD_NOT_FOUND;
		}
		// Only noted here and disconnected after the loop, so every handler runs before any
		// one-shot connection is taken out by this emission.
		if (c.flags & CONNECT_ONESHOT) {
			oneshots.push_back(slots[i].key);
		}
	}

	if (bind_args_on_heap) {
		Memory::free_static(bind_args);
	}
	_disconnect_oneshots(p_name, oneshots);

	// The delete waits until no handler of this object is running. After it no member may be
	// touched, so only the local err is returned.
	if (_free_after_emission && _emitting == 0) {
		// Freed by a handler: now nothing of this emission uses it any more.
		_free_after_emission = false;
		zdelete(this);
	}
	return err;
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds, uint32_t p_flags) {
	FAIL_NULL_V(p_to_object, ERR_INVALID_PARAMETER);

	SignalData *s = signal_map.getptr(p_signal);
	if (!s) {
		// A user signal already has its entry from add_user_signal, so only class and script
		// signals reach this check. The entry is created after the check, which keeps a misspelled
		// name out of the table.
		bool signal_is_valid = ClassDB::has_signal(get_class_name(), p_signal) || has_script_signal(p_signal);
		FAIL_COND_V(!signal_is_valid, ERR_INVALID_PARAMETER);
		s = &signal_map[p_signal];
	}

	// Object id and method form the key, so a method of an object can be connected to a signal
	// only once, whatever its binds.
	SignalData::Target target(p_to_object->get_instance_id(), p_to_method);
	int existing = s->slot_map.find(target);
	if (existing != -1) {
		// Connecting again with this flag only raises the count: the binds and flags of the first
		// connection stay, and the new ones are dropped. Without the flag a duplicate is an error.
		if (p_flags & CONNECT_REFERENCE_COUNTED) {
			s->slot_map.getv(existing).reference_count++;
			return OK;
		}
		FAIL_V(ERR_INVALID_PARAMETER);
	}

	SignalData::Slot slot;
	Connection conn;
	conn.source = this;
	conn.target = p_to_object;
	conn.method = p_to_method;
	conn.signal = p_signal;
	conn.flags = p_flags;
	conn.binds = p_binds;
	slot.conn = conn;
	// The target's list gets its own copy of the connection, and cE keeps the place of that copy,
	// so disconnecting can erase it without a search. Both ends must be added and removed
	// together.
	slot.cE = p_to_object->connections.push_back(conn);
	slot.reference_count = (p_flags & CONNECT_REFERENCE_COUNTED) ? 1 : 0;
	s->slot_map.insert(target, slot);
	return OK;
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	_disconnect(p_signal, p_to_object, p_to_method, false);
}

void Object::_disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force) {
	FAIL_NULL(p_to_object);
	SignalData *s = signal_map.getptr(p_signal);
	FAIL_COND(!s);
	SignalData::Target target(p_to_object->get_instance_id(), p_to_method);
	FAIL_COND(!s->slot_map.has(target));

	int idx = s->slot_map.find(target);
	SignalData::Slot &slot = s->slot_map.getv(idx);
	// p_force skips the reference count and removes the connection at once, as _disconnect_all
	// needs.
	if (!p_force) {
		slot.reference_count--;
		if (slot.reference_count >= 0) {
			return;
		}
	}

	// Must come before the erase, which destroys the slot that holds cE.
	remove_incoming(p_to_object->connections, slot.cE);
	s->slot_map.erase(target);

	// User and script signals keep their empty entry. For a user signal the entry is also its
	// declaration, so erasing it would make the signal unknown.
	if (s->slot_map.empty() && ClassDB::has_signal(get_class_name(), p_signal)) {
		// Class signals get a table entry only while connected.
		signal_map.erase(p_signal);
	}
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	FAIL_NULL_V(p_to_object, false);
	const SignalData *s = signal_map.getptr(p_signal);
	if (!s) {
		// No entry is normal for a signal that was never connected, so a known name quietly gives
		// false. An unknown name gives false too, but is reported as an error.
		bool signal_is_valid = ClassDB::has_signal(get_class_name(), p_signal) || has_script_signal(p_signal);
		if (signal_is_valid) {
			return false;
		}
		FAIL_V(false);
	}
	return s->slot_map.has(SignalData::Target(p_to_object->get_instance_id(), p_to_method));
}

void Object::get_signal_list(List<MethodInfo> *p_signals) const {
	Script *s = cast_to<Script>(script.operator Object *());
	if (s) {
		s->get_script_signal_list(p_signals);
	}
	ClassDB::get_signal_list(get_class_name(), p_signals);
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		const SignalData *sd = signal_map.getptr(*S);
		// Entries without a user name belong to class or script signals that have been connected;
		// listing them here would repeat what was added above.
		if (!sd->user.name.is_empty()) {
			p_signals->push_back(sd->user);
		}
	}
}

void Object::get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const {
	const SignalData *s = signal_map.getptr(p_signal);
	// An unknown signal and an unconnected one both leave the list as it is. Entries are appended,
	// which lets get_all_signal_connections gather all signals into one list.
	if (!s) {
		return;
	}
	const VMap<SignalData::Target, SignalData::Slot>::Pair *slots = s->slot_map.get_array();
	for (int i = 0; i < s->slot_map.size(); i++) {
		p_connections->push_back(slots[i].value.conn);
	}
}

void Object::get_all_signal_connections(List<Connection> *p_connections) const {
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		get_signal_connection_list(*S, p_connections);
	}
}

int Object::get_persistent_signal_connection_count() const {
	int count = 0;
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		const SignalData *s = signal_map.getptr(*S);
		const VMap<SignalData::Target, SignalData::Slot>::Pair *slots = s->slot_map.get_array();
		for (int i = 0; i < s->slot_map.size(); i++) {
			if (slots[i].value.conn.flags & CONNECT_PERSIST) {
				count++;
			}
		}
	}
	return count;
}

void Object::get_incoming_connections(List<Connection> *p_connections) const {
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		p_connections->push_back(E->get());
	}
}

// Script-facing forms.

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Set before the check, because FAIL_COND_V returns straight away and the caller then reads
	// r_error. The argument value 1 is the number of arguments required.
	r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
	r_error.argument = 1;
	FAIL_COND_V(p_argcount < 1, Variant());
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
	}
	FAIL_COND_V(p_args[0]->get_type() != Variant::STRING, Variant());
	// Reports only that the call itself was valid. The result of the emission is dropped, so a
	// script sees neither blocked signals nor failed handlers here.
	r_error.error = Variant::CallError::CALL_OK;
	StringName signal = p_args[0]->operator StringName();
	(void)emit_signal(signal, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1);
	return Variant();
}

void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodInfo mi;
	mi.name = p_name;
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		PropertyInfo param;
		// Both keys are optional; a missing one leaves the default of PropertyInfo.
		if (d.has("name")) {
			param.name = d["name"];
		}
		if (d.has("type")) {
			param.type = (Variant::Type)(int)d["type"];
		}
		mi.arguments.push_back(param);
	}
	add_user_signal(mi);
}

Array Object::_get_signal_list() const {
	List<MethodInfo> signal_list;
	get_signal_list(&signal_list);
	Array ret;
	for (List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next()) {
		ret.push_back(Dictionary(E->get()));
	}
	return ret;
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
	List<Connection> conns;
	// Collects the connections of all signals and filters by name, so an unknown signal gives an
	// empty array without an error.
	get_all_signal_connections(&conns);
	Array ret;
	for (List<Connection>::Element *E = conns.front(); E; E = E->next()) {
		if (E->get().signal == p_signal) {
			ret.push_back(E->get());
		}
	}
	return ret;
}

Array Object::_get_incoming_connections() const {
	Array ret;
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

Error Object::_connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Array &p_binds, uint32_t p_flags) {
	// connect stores binds as a Vector, so the script's Array is copied over element by element,
	// in order.
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++) {
		binds.push_back(p_binds[i]);
	}
	return connect(p_signal, p_to_object, p_to_method, binds, p_flags);
}
