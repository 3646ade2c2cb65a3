// What a timer's expression holds while a call runs, made by the top level:
// the call stores into it and drops it from everywhere a script reaches, and
// the expression then reads it as the top level would. The junk takes
// whatever a call's end freed.
let junk = () => { return [{ z: 1 }, { z: [2] }, [{ z: 3 }]]; };

// A left operand.
let obj = { a: 1 };
let drop = () => { obj.b = { x: 'made in the call' }; obj = null; return { c: 1 }; };
#async(0, () => { let r = obj + drop(); junk(); #print(r); });

// Arguments being gathered, for a script function and for a builtin.
let args = { a: 2 };
let drop_args = () => { args.b = { x: 'made for an argument' }; args = null; junk(); return 3; };
let show = (a, b) => { junk(); return #to_string(a) + ' and ' + #to_string(b); };
#async(0, () => { #print(show(args, drop_args())); });
let printed = { a: 3 };
let drop_printed = () => { printed.b = { x: 'printed' }; printed = null; junk(); return 4; };
#async(0, () => { #print(printed, drop_printed()); });

// The operands of ==.
let left = { a: 5 };
let drop_left = () => { left.b = { x: 'compared' }; left = null; junk(); return { a: 5, b: { x: 'compared' } }; };
#async(0, () => { #print(left == drop_left()); });

// A switch's subject.
let subject = { a: 6 };
let drop_subject = () => {
	subject.b = { x: 'switched' };
	subject = null;
	junk();
	return { a: 6, b: { x: 'switched' } };
};
#async(0, () => {
	switch (subject) {
		case drop_subject(): {
			#print('matched');
			break;
		}
		default: {
			#print('not matched');
		}
	}
});

// A member call's container, which the method reads as "this".
let unit = { n: 7, total: (k) => { return #to_string(this.b) + ' ' + #to_string(k); } };
let drop_unit = () => { unit.b = { x: 'on the container' }; unit = null; junk(); return 8; };
#async(0, () => { #print(unit.total(drop_unit())); });

// An array as the left operand, which the call appends to.
let list = [{ x: 'first' }];
let drop_list = () => { list :+ { x: 'appended' }; list = null; junk(); return [{ x: 'last' }]; };
#async(0, () => { let joined = list + drop_list(); junk(); #print(joined); });

// A callee, whose scope the arguments' call writes while it drops the callee.
let counter = () => {
	let box = null;
	return (w) => {
		if (w == 0) {
			box = { x: 'in the scope' };
		}
		return box;
	};
};
let step = counter();
let drop_step = () => { step(0); step = null; junk(); return 1; };
#async(0, () => { #print(step(drop_step())); });
