/*
 * Numbers binds and answers questions about their arguments from defaults stored last argument
 * first. get_method_info turns that storage back into argument order, and takes types from the
 * virtual hooks of the concrete bind.
 */
#include "core/object/method_bind.h"

#include <atomic>

// Every bind gets the next id, in creation order.
static std::atomic<int> last_method_id{ 0 };

MethodBind::MethodBind() {
	// Incrementing before use makes the first id 1, and the atomic keeps ids distinct across
	// threads.
	method_id = ++last_method_id;
}

MethodBind::~MethodBind() {
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defargs) {
	default_arguments = p_defargs;
	default_argument_count = default_arguments.size();
}

bool MethodBind::has_default_argument(int p_arg) const {
	// With 3 arguments and 2 defaults, argument 1 maps to index 3 - 1 - 1 = 1, while argument 0
	// maps to 2 and has none.
	int idx = argument_count - p_arg - 1;
	return idx >= 0 && idx < default_argument_count;
}

Variant MethodBind::get_default_argument(int p_arg) const {
	int idx = argument_count - p_arg - 1;
	if (idx < 0 || idx >= default_argument_count) {
		return Variant();
	}
	return default_arguments[idx];
}

PropertyInfo MethodBind::get_argument_info(int p_argument) const {
	FAIL_INDEX_V(p_argument, argument_count, PropertyInfo());
	PropertyInfo info = _gen_argument_type_info(p_argument);
	info.name = p_argument < arg_names.size() ? String(arg_names[p_argument]) : String("arg" + itos(p_argument));
	return info;
}

MethodInfo MethodBind::get_method_info() const {
	MethodInfo mi;
	mi.name = name;
	mi.id = method_id;
	mi.flags = get_hint_flags();
	if (has_return()) {
		mi.return_val = get_return_info();
	}
	for (int i = 0; i < argument_count; i++) {
		mi.arguments.push_back(get_argument_info(i));
	}
	// Listed in argument order: the defaults of the last arguments.
	for (int i = default_argument_count - 1; i >= 0; i--) {
		mi.default_arguments.push_back(default_arguments[i]);
	}
	return mi;
}
