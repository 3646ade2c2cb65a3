// A choice (c ? x : y) takes only the chosen side, whatever the condition
// is (a comparison, logic, a bool in a variable or a literal), in a function
// that keeps no scope and in one whose scope a closure keeps.
let calls = 0;
let side = (v) => {
	calls++;
	return v;
};
let o = { a: 1, b: 'two' };
let pick = (flag, n) => {
	let out = [];
	out :+ (n < 2 ? side('small') : side('big'));
	out :+ (flag ? o.a : o.b);
	out :+ (!flag ? 'not' : 'so');
	out :+ ((n > 0 && flag) || n == 5 ? n * 2 : n - 1);
	out :+ (true ? [n] : 0);
	out :+ (flag ? 10 : 20) + 1;
	// An append binds closer than a choice.
	out :+ flag ? 'taken' : 'left';
	return out;
};
#print(pick(true, 1), calls);
#print(pick(false, 5), calls);
let kept = (flag) => {
	let keep = () => {
		return flag;
	};
	return keep() ? 'kept' : 'dropped';
};
#print(kept(true), kept(false));

let fib = (n) => {
	return n < 2 ? n : fib(n - 1) + fib(n - 2);
};
#print(fib(15));

// Chained choices group to the left.
#print(false ? 1 : true ? 'x' : 'y');

// The condition must be a bool; the side not taken is never looked at.
let report = (f) => {
	try {
		#print(f());
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};
let count = 3;
let text = 'yes';
report(() => { return count ? 1 : 2; });
report(() => { return text ? 1 : 2; });
report(() => { return null ? 1 : 2; });
report(() => { return o.a ? 1 : 2; });
report(() => { return count > 1 ? 'fine' : undefined_name; });
report(() => { return count > 1 ? undefined_name : 'fine'; });
report(() => { return (count + 'x') ? 1 : 2; });
