#print('b starts');
try {
	#include('cycle_a');
} catch {
	OSKLoaderError: (e) => {
		#print(e.reason);
	}
}
return 'b';
