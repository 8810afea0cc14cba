// Packed scenes: instancing a 1,000-node scene (a script on every tenth
// node, a property and a group on every node) and freeing it, against
// building the same tree by hand, which is the floor instancing adds its
// table walk to.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "bench/bench_names.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int NODE_COUNT = 1000;

const char *const NODE_SCRIPT = R"(
extends Node

var health = 100
var speed = 2.5

func hit(amount):
	health -= amount
)";

// The scene types and the script language, up for the rest of the run.
void scene_setup() {
	static const bool up = [] {
		(void)bench_core_setup();
		Variant::register_variant_methods();
		if (!ClassDB::class_exists("Node")) {
			register_scene_types();
		}
		ClassDB::register_class<ZVScriptFunctionState>();
		ClassDB::register_class<ZVScriptNativeClass>();
		ClassDB::register_class<ZVScript>();
		if (!MessageQueue::get_singleton()) {
			(void)znew(MessageQueue);
		}
		if (!ZVScriptLanguage::get_singleton()) {
			(void)znew(ZVScriptLanguage);
		}
		return true;
	}();
	(void)up;
}

Ref<ZVScript> compile_node_script() {
	ZVScriptParser parser;
	Ref<ZVScript> script = Ref<ZVScript>(znew(ZVScript));
	if (parser.parse(String::utf8(NODE_SCRIPT)) != OK) {
		return Ref<ZVScript>();
	}
	ZVScriptCompiler compiler;
	if (compiler.compile(&parser, script.ptr()) != OK) {
		return Ref<ZVScript>();
	}
	script->valid = true;
	return script;
}

// A root with 99 children of 9 children each plus one more: 1,000 nodes in
// three levels, every tenth with the script.
Node *build_tree(const Ref<ZVScript> &p_script) {
	Node *root = znew(Node);
	root->set_name("Root");
	int made = 1;
	for (int i = 0; made < NODE_COUNT; i++) {
		Node *group = znew(Node);
		group->set_name("Group" + itos(i));
		root->add_child(group);
		group->set_owner(root);
		made++;
		for (int j = 0; j < 9 && made < NODE_COUNT; j++) {
			Node *leaf = znew(Node);
			leaf->set_name("Leaf" + itos(j));
			leaf->set_process_priority(j);
			leaf->add_to_group("leaves", true);
			if (made % 10 == 0 && p_script.is_valid()) {
				leaf->set_script(p_script);
			}
			group->add_child(leaf);
			leaf->set_owner(root);
			made++;
		}
	}
	return root;
}

void BM_InstanceThousandNodeScene(benchmark::State &state) {
	scene_setup();
	Ref<ZVScript> script = compile_node_script();
	if (script.is_null()) {
		state.SkipWithError("script did not compile");
		return;
	}
	Node *tree = build_tree(script);
	Ref<PackedScene> scene;
	scene.instance();
	if (scene->pack(tree) != OK) {
		state.SkipWithError("pack failed");
		return;
	}
	zdelete(tree);
	for (auto _ : state) {
		Node *n = scene->instance();
		benchmark::DoNotOptimize(n);
		zdelete(n);
	}
	state.SetItemsProcessed(state.iterations() * NODE_COUNT);
}
BENCHMARK(BM_InstanceThousandNodeScene)->Unit(benchmark::kMicrosecond);

// Peer: the same tree made with the node calls directly.
void BM_BuildThousandNodeTreeByHand(benchmark::State &state) {
	scene_setup();
	Ref<ZVScript> script = compile_node_script();
	for (auto _ : state) {
		Node *n = build_tree(script);
		benchmark::DoNotOptimize(n);
		zdelete(n);
	}
	state.SetItemsProcessed(state.iterations() * NODE_COUNT);
}
BENCHMARK(BM_BuildThousandNodeTreeByHand)->Unit(benchmark::kMicrosecond);

} // namespace
