// Methods called on what an expression gives (units[i].move(1), a call's
// object): "this" is the object the method belongs to, and a method of what
// is no object, or none at all, is refused.
let log = (a, b) => {
	#print(a, b);
};
let make = (x) => {
	return { x: x, move: (d) => { this.x = this.x + d; return this.x; } };
};
let units = [make(1), make(10)];
units[0].move(2);
units[1].move(units[0].move(3));
log('moved', [units[0].x, units[1].x]);
log('made', make(5).move(1));
let grid = [[make(7)]];
log('nested', grid[0][0].move(-7));
let attempt = (f) => {
	try {
		f();
	} catch {
		: (e) => {
			log(e.type + ' ' + e.reason, e.stacktrace);
		}
	}
};
let values = [1, 'text', { x: 1 }];
attempt(() => { values[0].move(1); });
attempt(() => { values[1].move(1); });
attempt(() => { values[2].move(1); });
attempt(() => { values[5].move(1); });
log('same', [units[0].x, units[1].x]);
