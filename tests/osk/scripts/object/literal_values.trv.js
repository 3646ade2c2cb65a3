// An object literal keeps a copy of an object or array made elsewhere, shares
// functions and its own nested literals; an assignment stores the object
// itself, which is how a script shares one.
let fails = (f) => {
	try {
		f();
		#print('no error');
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};

let unit = { hp: 10 };
let list = [1, 2];
let heal = () => { return 1; };
let holder = { unit: unit, list: list, heal: heal, inner: { hp: 5 } };
holder.unit.hp = 3;
holder.list :+ 3;
#print(unit.hp, list, holder.unit.hp, holder.list);
#print(holder.heal == heal, holder.inner.hp);

let view = {};
view.unit = unit;
view.unit.hp = 7;
#print(unit.hp);

let node = { name: 'a' };
node.self = node;
fails(() => { let copy = { node: node }; });
let ring = {};
ring.node = node;
#print(ring.node.self.self.name);
