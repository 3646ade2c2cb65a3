// The step stack shared by the menu's views, one for the whole run. Each
// record holds its view type, its descriptor and, once an entry was chosen
// in it, that entry's index.
let stack = {};
stack.modules = {};
stack.data_stack = [];

stack.register = (type, view) => {
	stack.modules[type] = view;
};

// Records are built by assignment, since an object literal would hold a
// copy of the descriptor.
stack.push = (type, data) => {
	let record = { type: type };
	record.data = data;
	stack.data_stack :+ record;
};

stack.select = (index) => {
	let count = #sizeof(stack.data_stack);
	if (count > 0) {
		stack.data_stack[count - 1].index = index;
	}
};

let destroy = (record) => {
	if (#is_defined(record.data.destructor)) {
		record.data.destructor();
	}
};

// Back to the previous step as it was shown, without running its step
// function again; with nothing left, a reset or the end of the program.
stack.pop = (m, reset) => {
	destroy(stack.data_stack:~);
	if (#sizeof(stack.data_stack) > 0) {
		let previous = stack.data_stack:~;
		let view = stack.modules[previous.type];
		view.show(previous.data);
		if (#is_defined(previous.index)) {
			view.select(previous.index);
		}
	} else {
		if (reset) {
			m.torvin.reset();
		} else {
			m.torvin.exit();
		}
	}
};

stack.close = (m) => {
	while (#sizeof(stack.data_stack) > 0) {
		destroy(stack.data_stack:~);
	}
};

return (type, view) => {
	stack.register(type, view);
	return stack;
};
